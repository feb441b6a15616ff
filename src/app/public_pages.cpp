#include "app/public_pages.hpp"

#include "albums/catalogue.hpp"
#include "app/content_views.hpp"
#include "events/tour.hpp"

namespace app {
namespace {

const tmpl::Value& emptyMap() {
  static const tmpl::Value empty{tmpl::Map{}};
  return empty;
}

}  // namespace

void PublicPages::index(web::Context& context) const {
  base::TimePoint now = clock->now();
  tmpl::Map data;
  data.emplace("events", tmpl::ownedValue(events::comingShows(tour->current()->shows, now)));
  data.emplace("nowYear", base::localYear(now));
  context.page(200, "index.html", tmpl::Value(std::move(data)));
}

void PublicPages::albumsHandler(web::Context& context) const {
  const albums::AlbumList& list = albums::getAlbums(rootDir);
  tmpl::Map data;
  data.emplace("nowYear", base::localYear(clock->now()));
  data.emplace("albums", tmpl::borrowList(list));
  context.page(200, "albums.html", tmpl::Value(std::move(data)));
}

void PublicPages::songsHandler(web::Context& context) const {
  const albums::AlbumList& list = albums::getAlbums(rootDir);
  std::string_view albumValue = context.param("album");
  std::shared_ptr<const albums::Album> album = albums::getAlbum(list, albumValue);
  std::optional<albums::Song> song;
  if (album) song = albums::getSong(*album, context.param("song"));
  if (!song) {
    context.page(404, "404.html", emptyMap());
    return;
  }
  tmpl::Map data;
  data.emplace("nowYear", base::localYear(clock->now()));
  data.emplace("album", tmpl::borrow(*album));
  data.emplace("song", tmpl::borrow(*song));
  data.emplace("albumTitle", tmpl::Value::borrowText(albumValue));
  context.page(200, "song.html", tmpl::Value(std::move(data)));
}

void PublicPages::solaMira(web::Context& context) { context.redirect(302, "/"); }

void handle404(web::Context& context) { context.page(200, "404.html", emptyMap()); }

}  // namespace app
