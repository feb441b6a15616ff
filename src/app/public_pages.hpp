#pragma once
// The artist's public pages: the home page with the coming shows, the album list,
// the song pages and the show route.
#include <memory>
#include <string>

#include "base/time_format.hpp"
#include "events/tour.hpp"
#include "events/tour_file.hpp"
#include "web/context.hpp"

namespace app {

// The tour the home page shows; its file is data/solamira_tour.csv.
inline constexpr std::string_view kHomeTour = "solamira";

// What the public pages read: the root folder, the clock and the home page's
// tour file, which follows rootDir. Fixed at start.
struct PublicPages {
  std::string rootDir;
  const base::Clock* clock = &base::systemClock();
  std::shared_ptr<const events::TourFile> tour =
      std::make_shared<const events::TourFile>(events::tourFilePath(rootDir, kHomeTour));

  // GET "/": "index.html" with the coming shows of the tour "solamira" by month.
  void index(web::Context& context) const;
  // GET "/albums": "albums.html" with the catalogue.
  void albumsHandler(web::Context& context) const;
  // GET "/albums/:album/:song": "song.html", or "404.html" with status 404.
  void songsHandler(web::Context& context) const;
  // GET "/sola-mira": redirect 302 to "/".
  static void solaMira(web::Context& context);
};

// The no-route page: "404.html" with status 200 and an empty map.
void handle404(web::Context& context);

}  // namespace app
