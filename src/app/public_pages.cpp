#include "app/internal/public_pages.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

#include "albums/catalogue.hpp"
#include "app/content_views.hpp"
#include "app/internal/public_page_cache.hpp"
#include "base/time_format.hpp"
#include "events/calendar.hpp"
#include "events/tour.hpp"
#include "tmpl/escape.hpp"

namespace app {
namespace {

// The first instant of local year `year` (midnight of 1 January, local time).
base::TimePoint startOfLocalYear(int year) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mday = 1;
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

struct KnownYear {
  base::TimePoint from = base::TimePoint::max();
  base::TimePoint until = base::TimePoint::min();
  int year = 0;
};

// The local year of `t`, e.g. 2026. Each thread remembers the bounds of the
// last year it computed, so that calls within that year cost two comparisons
// instead of a conversion under the C library's time-zone lock.
int localYearOf(base::TimePoint t) {
  thread_local KnownYear known;
  if (t >= known.from && t < known.until) return known.year;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  const int year = parts.tm_year + 1900;
  known = {startOfLocalYear(year), startOfLocalYear(year + 1), year};
  // to_time_t drops the fraction of a second; the bounds never cut a second in two.
  if (t < known.from || t >= known.until) known = {t, t, year};
  return year;
}

const tmpl::Value& emptyMap() {
  static const tmpl::Value empty{tmpl::Map{}};
  return empty;
}

std::string yearText(int year) { return fmt::format("{:04}", year); }

constexpr std::string_view kCalendarType = "text/calendar; charset=utf-8";
constexpr std::string_view kCalendarSuffix = ".ics";

// The shop's steps after its first page are one buyer's, not for an index.
std::string robotsText(const SiteIdentity& site) {
  std::string text = "User-agent: *\nDisallow: /preorder/\n";
  if (!site.url.empty()) text += fmt::format("Sitemap: {}/sitemap.xml\n", site.url);
  return text;
}

// W3C date-time in UTC, the form of a sitemap's lastmod.
std::string w3cTime(base::TimePoint t) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00", std::chrono::floor<std::chrono::seconds>(t));
}

void appendSitemapEntry(std::string_view address, std::string_view lastmod, std::string& out) {
  out += "<url><loc>";
  tmpl::escapeHtml(address, out);
  out += "</loc>";
  if (!lastmod.empty()) out += fmt::format("<lastmod>{}</lastmod>", lastmod);
  out += "</url>\n";
}

// The page in `slot` rendered for a key that `fits`; otherwise one rendered
// with `render` and kept under `key()`. While another request renders it, the
// page it replaces is served; without one, the request waits for that render.
template <class Key, class Fits, class MakeKey, class Render>
KeptPage keptOrRendered(web::Context& context, CachedPage<Key>& slot, Fits fits, MakeKey key, Render render) {
  if (KeptPage page = slot.findIf(fits)) return page;
  std::unique_lock rendering(slot.renderLock(), std::try_to_lock);
  if (!rendering) {
    if (KeptPage stale = slot.findIf([](const Key&) { return true; })) return stale;
    rendering.lock();
  }
  // The render this one waited for, or one that ended just now, may fit.
  if (KeptPage page = slot.findIf(fits)) return page;
  render();
  return slot.store(key(), context.takeBody());
}

}  // namespace

PublicPages::PublicPages(std::string rootDir, const base::Clock& clock, bool renderOnce,
                         std::int64_t maxAgeSeconds, SiteIdentity site)
    : rootDir_(std::move(rootDir)),
      clock_(&clock),
      tour_(events::tourFilePath(rootDir_, kHomeTour)),
      site_(std::move(site)),
      host_(site_.host()),
      robots_(std::make_shared<const std::string>(robotsText(site_))),
      robotsTag_(web::strongEntityTag(*robots_)),
      cache_(renderOnce ? std::make_unique<PublicPageCache>() : nullptr),
      // Debug mode shows template edits at once: a browser asks every time.
      cacheControl_(renderOnce ? fmt::format("public, max-age={}", maxAgeSeconds) : "no-cache") {}

// Serves `slot`'s page (see keptOrRendered), or without a slot a fresh
// rendering. A 200 goes out with the page's tag and lifetime, or as 304 when
// the request names the tag; other statuses go out as they are.
template <class Key, class Fits, class MakeKey, class Render>
void PublicPages::servePage(web::Context& context, CachedPage<Key>* slot, int status, Fits fits, MakeKey key,
                            Render render) const {
  if (slot == nullptr) {
    render();
    if (status != 200) return;
    auto bytes = std::make_shared<const std::string>(context.takeBody());
    const std::string tag = web::strongEntityTag(*bytes);
    context.keptPage(status, std::move(bytes), tag, cacheControl_);
    return;
  }
  KeptPage page = keptOrRendered(context, *slot, fits, key, render);
  if (status == 200) {
    context.keptPage(status, std::move(page.bytes), page.tag, cacheControl_);
  } else {
    context.sharedPage(status, std::move(page.bytes));
  }
}

PublicPages::~PublicPages() = default;

void PublicPages::index(web::Context& context) const {
  const base::TimePoint now = clock_->now();
  const int year = localYearOf(now);
  // The page is rendered from this very snapshot, so its version names the shows shown.
  const std::shared_ptr<const events::TourSnapshot> tour = tour_.current();
  servePage(
      context, cache_ ? &cache_->home : nullptr, 200,
      [&](const HomeKey& key) { return key.fits(tour->version, year, now); },
      [&] { return HomeKey{tour->version, year, now, events::comingShowsUnchangedUntil(tour->shows, now)}; },
      [&] {
        tmpl::Map data;
        data.emplace("events", tmpl::ownedValue(events::comingShows(tour->shows, now)));
        data.emplace("nowYear", yearText(year));
        context.page(200, "index.html", tmpl::Value(std::move(data)));
      });
}

void PublicPages::albumsHandler(web::Context& context) const {
  albums::AlbumList readNow;
  const albums::AlbumList& list = catalogue(readNow);
  const int year = localYearOf(clock_->now());
  // An empty catalogue is listed again on the next call, so only a loaded one is kept.
  servePage(
      context, cache_ && !list.empty() ? &cache_->albums : nullptr, 200, [year](int key) { return key == year; },
      [year] { return year; },
      [&] {
        tmpl::Map data;
        data.emplace("nowYear", yearText(year));
        data.emplace("albums", tmpl::borrowList(list));
        context.page(200, "albums.html", tmpl::Value(std::move(data)));
      });
}

void PublicPages::songsHandler(web::Context& context) const {
  albums::AlbumList readNow;
  const albums::AlbumList& list = catalogue(readNow);
  std::string_view albumValue = context.param("album");
  const albums::SongPlace place = albums::findSong(list, albumValue, context.param("song"));
  if (place.song == nullptr) {
    notFound(context, 404);
    return;
  }
  const int year = localYearOf(clock_->now());
  // The page shows the album value as written; only the address the site links
  // to, with the album's own slug, is kept.
  CachedPage<int>* slot = cache_ && albumValue == place.album->Path ? &cache_->songs.at(list, place) : nullptr;
  servePage(
      context, slot, 200, [year](int key) { return key == year; }, [year] { return year; },
      [&] {
        tmpl::Map data;
        data.emplace("nowYear", yearText(year));
        data.emplace("album", tmpl::borrow(*place.album));
        data.emplace("song", tmpl::borrow(*place.song));
        data.emplace("albumTitle", tmpl::Value::borrowText(albumValue));
        context.page(200, "song.html", tmpl::Value(std::move(data)));
      });
}

const albums::AlbumList& PublicPages::catalogue(albums::AlbumList& readNow) const {
  if (cache_) return albums::getAlbums(rootDir_);
  readNow = albums::readAlbumsNow(rootDir_);
  return readNow;
}

void PublicPages::solaMira(web::Context& context) { context.redirect(302, "/"); }

void PublicPages::handle404(web::Context& context) const { notFound(context, 404); }

void PublicPages::notFound(web::Context& context, int status) const {
  servePage(
      context, cache_ ? &cache_->notFound : nullptr, status, [](bool) { return true; }, [] { return true; },
      [&] { context.page(status, "404.html", emptyMap()); });
}

void PublicPages::agendaFeed(web::Context& context) const {
  const base::TimePoint now = clock_->now();
  const int year = localYearOf(now);
  const std::shared_ptr<const events::TourSnapshot> tour = tour_.current();
  context.setHeader("Content-Type", std::string(kCalendarType));
  servePage(
      context, cache_ ? &cache_->agenda : nullptr, 200,
      [&](const HomeKey& key) { return key.fits(tour->version, year, now); },
      [&] { return HomeKey{tour->version, year, now, events::comingShowsUnchangedUntil(tour->shows, now)}; },
      [&] {
        std::vector<const events::Event*> coming;
        for (const events::Event& show : tour->shows) {
          if (!events::isOver(show.Date, now)) coming.push_back(&show);
        }
        context.write(events::writeCalendar(coming, calendarNames(), tour->modified));
      });
}

void PublicPages::showCalendar(web::Context& context) const {
  std::string_view name = context.param("show");
  const std::shared_ptr<const events::TourSnapshot> tour = tour_.current();
  const events::Event* show =
      name.ends_with(kCalendarSuffix)
          ? events::findShow(tour->shows, name.substr(0, name.size() - kCalendarSuffix.size()))
          : nullptr;
  if (show == nullptr) {
    notFound(context, 404);
    return;
  }
  context.setHeader("Content-Type", std::string(kCalendarType));
  auto bytes = std::make_shared<const std::string>(
      events::writeCalendar(std::span(&show, 1), calendarNames(), tour->modified));
  const std::string tag = web::strongEntityTag(*bytes);
  context.keptPage(200, std::move(bytes), tag, cacheControl_);
}

void PublicPages::sitemap(web::Context& context) const {
  if (site_.url.empty()) {
    notFound(context, 404);
    return;
  }
  const std::shared_ptr<const events::TourSnapshot> tour = tour_.current();
  albums::AlbumList readNow;
  const albums::AlbumList& list = catalogue(readNow);
  context.setHeader("Content-Type", "application/xml; charset=utf-8");
  // An empty catalogue is listed again on the next call, so only a loaded one is kept.
  servePage(
      context, cache_ && !list.empty() ? &cache_->sitemap : nullptr, 200,
      [&](std::uint64_t key) { return key == tour->version; }, [&] { return tour->version; },
      [&] { context.write(sitemapText(*tour, list)); });
}

void PublicPages::robots(web::Context& context) const {
  context.setHeader("Content-Type", "text/plain; charset=utf-8");
  context.keptPage(200, robots_, robotsTag_, cacheControl_);
}

events::CalendarNames PublicPages::calendarNames() const {
  return {.artist = site_.artist, .tour = site_.tour, .uidHost = host_};
}

std::string PublicPages::sitemapText(const events::TourSnapshot& tour, const albums::AlbumList& list) const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  appendSitemapEntry(site_.url + "/", tour.version == 0 ? std::string() : w3cTime(tour.modified), out);
  appendSitemapEntry(site_.url + "/albums", "", out);
  std::string address;
  for (const auto& album : list) {
    for (const albums::Song& song : album->Songs) {
      // An empty slug ends the address where the router wants a song: no page.
      if (song.Path.empty()) continue;
      address = site_.url + "/albums/";
      tmpl::escapeUrlComponent(album->Path, address);
      address += '/';
      tmpl::escapeUrlComponent(song.Path, address);
      appendSitemapEntry(address, "", out);
    }
  }
  appendSitemapEntry(site_.url + "/preorder", "", out);
  out += "</urlset>\n";
  return out;
}

}  // namespace app
