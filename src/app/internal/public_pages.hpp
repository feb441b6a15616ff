#pragma once
// The artist's public pages: the home page with the coming shows, the album list,
// the song pages, the show route and the no-route page; and what machines read:
// the calendar feed and one calendar file per show, the sitemap and robots.txt.
//
// In release and test modes each page is rendered once for the data it shows and
// then served from memory (see public_page_cache.hpp); the home page and the
// calendar feed look at the tour file (one stat) on every request and show an
// edit at once; the album tree is read once, so an added or edited album shows
// after a restart. In debug mode every request renders anew, and the album
// pages read the album tree anew, so such edits show at once there too.
//
// Every page answered with 200 carries the strong ETag of its bytes and a
// Cache-Control lifetime (none in debug mode, so that edits show), and a request
// naming that tag in If-None-Match gets 304 without a body.
#include <cstdint>
#include <memory>
#include <string>

#include "albums/album.hpp"
#include "app/config.hpp"
#include "app/page_functions.hpp"
#include "base/time_format.hpp"
#include "events/calendar.hpp"
#include "events/tour_file.hpp"
#include "web/context.hpp"

namespace app {

// The tour the home page shows; its file is data/solamira_tour.csv.
inline constexpr std::string_view kHomeTour = "solamira";

struct PublicPageCache;
template <class Key>
class CachedPage;

class PublicPages {
 public:
  // `clock` must outlive the pages. `renderOnce` keeps rendered pages, which a
  // browser or cache may then reuse for `maxAgeSeconds`. `site` gives the
  // absolute addresses and the calendar's names.
  PublicPages(std::string rootDir, const base::Clock& clock, bool renderOnce,
              std::int64_t maxAgeSeconds = kDefaultPageMaxAge, SiteIdentity site = {});
  ~PublicPages();

  // GET "/": "index.html" with the coming shows of the tour "solamira" by month.
  void index(web::Context& context) const;
  // GET "/albums": "albums.html" with the catalogue.
  void albumsHandler(web::Context& context) const;
  // GET "/albums/:album/:song": "song.html", or "404.html" with status 404.
  void songsHandler(web::Context& context) const;
  // GET "/sola-mira": redirect 302 to "/".
  static void solaMira(web::Context& context);
  // The no-route page: "404.html" with status 404 and an empty map, so that
  // no search engine or cache takes a missing page for one that exists.
  void handle404(web::Context& context) const;

  // GET "/agenda.ics": every coming show of the home page as a calendar.
  void agendaFeed(web::Context& context) const;
  // GET "/agenda/:show": the calendar of the one show whose Slug is `show`
  // without its ".ics"; the not-found page for any other.
  void showCalendar(web::Context& context) const;
  // GET "/sitemap.xml": the home page, the album list, every song page and the
  // shop; the not-found page while the site's address is not set.
  void sitemap(web::Context& context) const;
  // GET "/robots.txt": everything may be read but the shop's steps; names the
  // sitemap when the site's address is set.
  void robots(web::Context& context) const;

  // The pages held in memory; nullptr in debug mode.
  const PublicPageCache* cache() const { return cache_.get(); }

 private:
  void notFound(web::Context& context, int status) const;
  // The kept catalogue, or in debug mode the tree read now into `readNow`.
  const albums::AlbumList& catalogue(albums::AlbumList& readNow) const;
  template <class Key, class Fits, class MakeKey, class Render>
  void servePage(web::Context& context, CachedPage<Key>* slot, int status, Fits fits, MakeKey key,
                 Render render) const;
  events::CalendarNames calendarNames() const;
  std::string sitemapText(const events::TourSnapshot& tour, const albums::AlbumList& list) const;

  std::string rootDir_;
  const base::Clock* clock_;
  events::TourFile tour_;
  SiteIdentity site_;
  std::string host_;  // site_'s host, the domain of the calendar's UIDs
  std::shared_ptr<const std::string> robots_;
  std::string robotsTag_;
  std::unique_ptr<PublicPageCache> cache_;
  std::string cacheControl_;  // of the pages answered with 200
};

}  // namespace app
