/*
 * Runs the public page handlers against a small site in a temporary root and compares status,
 * body, entity tag and cache lifetime. PublicPages is built either to keep rendered pages or to
 * render each request anew, and several tests set the two side by side. The fixture writes
 * templates, albums and a tour file; get() carries one request through a handler, and tests then
 * edit files or move the clock to see which kept pages are replaced. Order matters: a page must be
 * requested before the edit, or there is no older copy that could be served wrongly.
 */
#include "app/internal/public_pages.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <atomic>
#include <span>
#include <thread>
#include <vector>

#include "app/internal/page_set.hpp"
#include "app/internal/public_page_cache.hpp"
#include "support/temp_root.hpp"
#include "web/context.hpp"
#include "web/entity_tag.hpp"

namespace {

using namespace std::chrono;

// Time stands still until set() moves it, starting nine days before the show in the fixture's tour
// file. The value has no lock, so move it only while no other thread is making requests.
class SetClock final : public base::Clock {
 public:
  base::TimePoint now() const override { return now_; }
  void set(base::TimePoint t) { now_ = t; }

 private:
  base::TimePoint now_ = sys_days{year{2030} / June / 1};
};

base::TimePoint at(year_month_day day, seconds time = seconds{0}) { return sys_days{day} + time; }

// A root whose templates show exactly the data each page gets.
class PublicPagesTest : public ::testing::Test {
 protected:
  // The expected bodies follow from these names: the folder 2016_Rood_Licht is addressed as
  // "rood-licht", and 01_Zonder_Jou.lyric as "zonder-jou" with the title "Zonder Jou". Renaming a
  // file here changes addresses and texts throughout the tests.
  PublicPagesTest() {
    root_.write("templates/index.html", "{{range .events}}{{range .}}[{{.City}}]{{end}}{{end}} {{.nowYear}}");
    root_.write("templates/albums.html", "{{range .albums}}{{.Path}};{{end}} {{.nowYear}}");
    root_.write("templates/song.html", "{{.albumTitle}}/{{.song.Title}} {{.nowYear}}");
    root_.write("templates/404.html", "niet gevonden");
    root_.write("data/albums/2016_Rood_Licht/info.json", "{}");
    root_.write("data/albums/2016_Rood_Licht/01_Zonder_Jou.lyric", "la\n");
    root_.write("data/albums/2016_Rood_Licht/02_De_Kade.lyric", "la\n");
    writeTour("date;city;venue;link;flags\n2030-06-10;Hoorn;Zaal;;\n");
  }
  ~PublicPagesTest() override { std::filesystem::remove_all(root_.path); }

  // Writes the tour file and gives it the modification time `mtime` seconds
  // after 2030, so that same-size edits differ only in what the test intends.
  void writeTour(std::string_view text, long mtime = 0) {
    root_.write("data/solamira_tour.csv", text);
    // This has to come after the write, which stamps the file with the current time. With a fixed
    // time, a test decides by itself whether an edit changes the size, the time or both.
    const timespec times[2] = {{1'900'000'000 + mtime, 0}, {1'900'000'000 + mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root_.file("data/solamira_tour.csv").c_str(), times, 0), 0);
  }

  struct Answer {
    int status;
    std::string body;
    std::string tag = {};
    std::string cacheControl = {};
  };

  // Takes the place of the router: it picks the handler from the path and sets the album and song
  // parameters itself. A path that matches no branch goes to the not-found handler.
  Answer get(const app::PublicPages& pages, const app::PageSet& templates, std::string_view path,
             web::Mode mode = web::Mode::Release, std::vector<web::Header> headers = {}) {
    web::AnswerSettings settings{mode, &templates};
    web::Context context({"GET", std::string(path), "", std::move(headers), {}}, settings);
    if (path == "/") {
      pages.index(context);
    } else if (path == "/agenda.ics") {
      pages.agendaFeed(context);
    } else if (path == "/albums") {
      pages.albumsHandler(context);
    } else if (path.starts_with("/albums/")) {
      // "/albums/" is 8 characters long, so "/albums/rood-licht/zonder-jou" leaves
      // "rood-licht/zonder-jou" with the slash at 10, giving album "rood-licht" and song
      // "zonder-jou". Without a second slash, npos + 1 wraps to 0 and both parameters get the
      // whole rest.
      std::string_view rest = path.substr(8);
      std::size_t slash = rest.find('/');
      context.setParams({{"album", std::string(rest.substr(0, slash))}, {"song", std::string(rest.substr(slash + 1))}});
      pages.songsHandler(context);
    } else {
      pages.handle404(context);
    }
    // The answer owns copies of the texts, so it can be compared after the context has ended with
    // this call.
    return {context.status(), std::string(context.response().bytes()), std::string(context.responseHeader("ETag")),
            std::string(context.responseHeader("Cache-Control"))};
  }

  app::PageSet templates(bool reparse) const { return app::PageSet(root_.file("templates/*.html"), {}, reparse); }

  testsupport::TempRoot root_;
  SetClock clock_;
};

TEST_F(PublicPagesTest, KeptPagesAreTheBytesARenderGives) {
  const app::PageSet loaded = templates(false);
  const app::PublicPages kept(root_.path, clock_, true);
  const app::PublicPages fresh(root_.path, clock_, false);
  const struct {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/", 200, "[Hoorn] 2030"},
      {"/albums", 200, "rood-licht; 2030"},
      {"/albums/rood-licht/zonder-jou", 200, "rood-licht/Zonder Jou 2030"},
      // The page shows the album as written in the address, so it is not the kept one.
      {"/albums/Rood-Licht/zonder-jou", 200, "Rood-Licht/Zonder Jou 2030"},
      {"/albums/rood-licht/nee", 404, "niet gevonden"},
      {"/albums/nee/zonder-jou", 404, "niet gevonden"},
      {"/nothing", 404, "niet gevonden"},
  };
  // The first round fills the cache and the second is answered with its pages in place; in both
  // the body must equal a fresh render.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      Answer answer = get(kept, loaded, c.path);
      EXPECT_EQ(answer.status, c.status) << c.path << " round " << round;
      EXPECT_EQ(answer.body, c.body) << c.path << " round " << round;
      EXPECT_EQ(answer.body, get(fresh, loaded, c.path).body) << c.path;
    }
  }
  // The case variant of a song address is rendered each time, never stored.
  ASSERT_NE(kept.cache(), nullptr);
  // Seven addresses give four entries: the three that are not found share one, and the
  // "Rood-Licht" spelling adds none.
  EXPECT_EQ(kept.cache()->entryCount(), 4u) << "home, albums, one song page, not-found page";
}

// A page answered with 200 carries the tag of its bytes, kept or fresh, and a
// lifetime; a request naming the tag gets 304 without the bytes. Pages under
// another status carry neither.
TEST_F(PublicPagesTest, PagesCarryTheirTagAndAnswer304ForIt) {
  const app::PageSet loaded = templates(false);
  const app::PublicPages kept(root_.path, clock_, true, 300);
  const app::PublicPages fresh(root_.path, clock_, false);
  for (const char* path : {"/", "/albums", "/albums/rood-licht/zonder-jou", "/albums/Rood-Licht/zonder-jou"}) {
    const Answer first = get(kept, loaded, path);
    EXPECT_EQ(first.tag, web::strongEntityTag(first.body)) << path;
    EXPECT_EQ(first.cacheControl, "public, max-age=300") << path;
    EXPECT_EQ(get(kept, loaded, path).tag, first.tag) << path << ": the kept page has the tag it had";
    // The tag is sent back just as it was received, quotes included. The 304 repeats it but has no
    // body, while a tag that does not match, as below, gets the full page with 200.
    const Answer unchanged = get(kept, loaded, path, web::Mode::Release, {{"If-None-Match", first.tag}});
    EXPECT_EQ(unchanged.status, 304) << path;
    EXPECT_EQ(unchanged.body, "") << path;
    EXPECT_EQ(unchanged.tag, first.tag) << path;
    EXPECT_EQ(get(kept, loaded, path, web::Mode::Release, {{"If-None-Match", "\"old\""}}).status, 200) << path;
    // Debug mode renders anew and has every request ask again: the tag is the same.
    const Answer debug = get(fresh, loaded, path, web::Mode::Debug);
    EXPECT_EQ(debug.tag, first.tag) << path;
    EXPECT_EQ(debug.cacheControl, "no-cache") << path;
    EXPECT_EQ(get(fresh, loaded, path, web::Mode::Debug, {{"If-None-Match", first.tag}}).status, 304) << path;
  }
  const Answer missing = get(kept, loaded, "/albums/rood-licht/nee");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.tag, "");
  EXPECT_EQ(missing.cacheControl, "");
}

// A tour edit changes the home page, so its tag changes and the old one is no
// longer answered with 304.
TEST_F(PublicPagesTest, AnEditedPageGetsANewTag) {
  const app::PageSet loaded = templates(false);
  const app::PublicPages pages(root_.path, clock_, true);
  const Answer before = get(pages, loaded, "/");
  writeTour("date;city;venue;link;flags\n2030-06-10;Edam;Zaal;;\n", 1);
  // Sending the old tag is the point here: if the kept page were still taken as current, this
  // would be a 304 with no body.
  const Answer after = get(pages, loaded, "/", web::Mode::Release, {{"If-None-Match", before.tag}});
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "[Edam] 2030");
  EXPECT_NE(after.tag, before.tag);
}

// In debug mode an album added or edited while the site runs shows on the next
// request; released pages keep the catalogue read at first.
TEST_F(PublicPagesTest, DebugModeShowsAlbumEditsAtOnceAndReleaseKeepsTheFirstReading) {
  const app::PageSet loaded = templates(false);
  const app::PublicPages kept(root_.path, clock_, true);
  const app::PublicPages debug(root_.path, clock_, false);
  // Both objects answer once before the new album is written, so the kept one has read its
  // catalogue by then. Without this, its first reading would already include the album and the two
  // could not differ.
  EXPECT_EQ(get(kept, loaded, "/albums").body, "rood-licht; 2030");
  EXPECT_EQ(get(debug, loaded, "/albums").body, "rood-licht; 2030");
  root_.write("data/albums/2019_Zout/info.json", "{}");
  root_.write("data/albums/2019_Zout/01_Nieuw.lyric", "la\n");
  struct Case {
    const char* path;
    Answer debug;
    Answer kept;
  };
  // The newer album comes first in the list, 2019 before 2016. The kept pages do not know the new
  // song's address either, so it gets the not-found page there.
  const Case cases[] = {
      {"/albums", {200, "zout;rood-licht; 2030"}, {200, "rood-licht; 2030"}},
      {"/albums/zout/nieuw", {200, "zout/Nieuw 2030"}, {404, "niet gevonden"}},
  };
  for (const Case& c : cases) {
    const Answer fromDebug = get(debug, loaded, c.path);
    EXPECT_EQ(fromDebug.status, c.debug.status) << c.path;
    EXPECT_EQ(fromDebug.body, c.debug.body) << c.path;
    const Answer fromKept = get(kept, loaded, c.path);
    EXPECT_EQ(fromKept.status, c.kept.status) << c.path;
    EXPECT_EQ(fromKept.body, c.kept.body) << c.path;
  }
}

TEST_F(PublicPagesTest, TourFileEditShowsOnTheNextRequest) {
  const app::PageSet loaded = templates(false);
  const app::PublicPages pages(root_.path, clock_, true);
  ASSERT_EQ(get(pages, loaded, "/").body, "[Hoorn] 2030");
  // Each row differs from the file before it in another way. "Goes_" is as long as "Hoorn", so
  // only the time tells the first edit; "Zutphen" keeps time 1, so only the size tells the second;
  // the last changes both. A check of size alone or time alone would miss one of them.
  const struct {
    const char* what;
    const char* tour;
    long mtime;
    const char* body;
  } edits[] = {
      {"same size, new time", "date;city;venue;link;flags\n2030-06-10;Goes_;Zaal;;\n", 1, "[Goes_] 2030"},
      {"new size", "date;city;venue;link;flags\n2030-06-10;Zutphen;Zaal;;\n", 1, "[Zutphen] 2030"},
      {"emptied", "date;city;venue;link;flags\n", 2, " 2030"},
  };
  for (const auto& edit : edits) {
    writeTour(edit.tour, edit.mtime);
    EXPECT_EQ(get(pages, loaded, "/").body, edit.body) << edit.what;
    EXPECT_EQ(get(pages, loaded, "/").body, edit.body) << edit.what << ", served again";
    // The calendar feed follows the same file on the same road.
    const std::string feed = get(pages, loaded, "/agenda.ics").body;
    // For "[Goes_] 2030" the bracket is at 6, so five characters from position 1 give "Goes_". The
    // emptied row has no bracket and yields a meaningless town, which the next check does not use:
    // time 2 marks that row, and its feed must hold no SUMMARY at all.
    const std::string town = std::string(edit.body).substr(1, std::string(edit.body).find(']') - 1);
    EXPECT_EQ(feed.find("SUMMARY:"), edit.mtime == 2 ? std::string::npos : feed.find("SUMMARY:" + town)) << feed;
    EXPECT_EQ(get(pages, loaded, "/agenda.ics").body, feed) << edit.what << ", served again";
  }
}

// After an edit of the tour file, concurrent visits render the home page once:
// the others wait for that render or get the page it replaces. A large page
// rendered by each of them would take its memory once per visit.
TEST_F(PublicPagesTest, AStalePageIsRenderedOnceForConcurrentVisits) {
  // Atomic because the template function runs on whichever visiting thread renders the page.
  std::atomic<int> renders{0};
  const tmpl::FuncMap funcs{{"slow", [&renders](std::span<const tmpl::Value>) {
                               ++renders;
                               // Long enough that the other visits arrive while it renders.
                               std::this_thread::sleep_for(milliseconds(200));
                               return tmpl::Value(std::string());
                             }}};
  root_.write("templates/index.html", "{{slow}}{{range .events}}{{range .}}[{{.City}}]{{end}}{{end}}");
  const app::PageSet loaded(root_.file("templates/*.html"), funcs, false);
  const app::PublicPages pages(root_.path, clock_, true);
  // Puts a page in the cache that the edit then makes stale. This render counts too, so the
  // counter is reset before the visits start.
  ASSERT_EQ(get(pages, loaded, "/").body, "[Hoorn]");
  writeTour("date;city;venue;link;flags\n2030-06-10;Goes;Zaal;;\n", 1);
  renders = 0;
  std::vector<std::string> bodies(4);
  std::vector<std::thread> visits;
  // Each thread writes to its own string. The vector has its full size before the first thread
  // starts, so the references stay valid.
  for (std::string& body : bodies) visits.emplace_back([&] { body = get(pages, loaded, "/").body; });
  for (std::thread& visit : visits) visit.join();
  EXPECT_EQ(renders.load(), 1);
  // Which of the two bodies a visit gets depends on timing, so both are accepted. The visit after
  // the joins must get the new page, and the count of 1 shows that it came from the cache.
  for (const std::string& body : bodies) EXPECT_TRUE(body == "[Goes]" || body == "[Hoorn]") << body;
  EXPECT_EQ(get(pages, loaded, "/").body, "[Goes]");
  EXPECT_EQ(renders.load(), 1);
}

TEST_F(PublicPagesTest, HomePageFollowsTheClock) {
  writeTour("date;city;venue;link;flags\n2030-06-10;Hoorn;Zaal;;\n2030-06-12;Goes;Zaal;;\n");
  const app::PageSet loaded = templates(false);
  const app::PublicPages pages(root_.path, clock_, true);
  // All steps use the same pages object, so a kept home page has to give way when time passes a
  // show's limit, and also when the clock goes back. The show of 10 June is still there at 11 June
  // 00:00:00 and gone one second later.
  const struct {
    base::TimePoint now;
    const char* body;
  } steps[] = {
      {at(year{2030} / June / 1), "[Hoorn][Goes] 2030"},
      // A show stays on the page until a full day after its date has passed.
      {at(year{2030} / June / 11), "[Hoorn][Goes] 2030"},
      {at(year{2030} / June / 11, seconds{1}), "[Goes] 2030"},
      {at(year{2030} / June / 13, seconds{1}), " 2030"},
      // A clock set back brings the shows back.
      {at(year{2030} / June / 1), "[Hoorn][Goes] 2030"},
      {at(year{2028} / June / 1), "[Hoorn][Goes] 2028"},
  };
  for (const auto& step : steps) {
    clock_.set(step.now);
    EXPECT_EQ(get(pages, loaded, "/").body, step.body);
  }
}

TEST_F(PublicPagesTest, KeptPagesFollowTheYear) {
  const app::PageSet loaded = templates(false);
  const app::PublicPages pages(root_.path, clock_, true);
  // Going back to 2030 catches a cache that replaces pages only when the year grows; it would
  // still show 2031.
  for (int y : {2030, 2031, 2030}) {
    clock_.set(at(year{y} / June / 1));
    const std::string shown = std::to_string(y);
    EXPECT_EQ(get(pages, loaded, "/albums").body, "rood-licht; " + shown);
    EXPECT_EQ(get(pages, loaded, "/albums/rood-licht/de-kade").body, "rood-licht/De Kade " + shown);
  }
}

TEST_F(PublicPagesTest, AlbumListWaitsForAlbumsBeforeItIsKept) {
  std::filesystem::remove_all(root_.file("data/albums/2016_Rood_Licht"));
  const app::PageSet loaded = templates(false);
  const app::PublicPages pages(root_.path, clock_, true);
  // An empty list must not be kept, nor the empty catalogue behind it, or the album written next
  // would stay hidden from an object that keeps its pages.
  EXPECT_EQ(get(pages, loaded, "/albums").body, " 2030");
  root_.write("data/albums/2019_Zout/info.json", "{}");
  root_.write("data/albums/2019_Zout/01_Eb.lyric", "la\n");
  EXPECT_EQ(get(pages, loaded, "/albums").body, "zout; 2030");
}

TEST_F(PublicPagesTest, DebugModeRendersEveryRequest) {
  const app::PageSet reparsed = templates(true);
  const app::PublicPages pages(root_.path, clock_, false);
  const char* paths[] = {"/", "/albums", "/albums/rood-licht/zonder-jou", "/nothing"};
  // This round gives each page a chance to be stored, so the second one shows that neither the old
  // output nor the old templates are used again.
  for (const char* path : paths) get(pages, reparsed, path, web::Mode::Debug);
  for (const char* name : {"index.html", "albums.html", "song.html", "404.html"}) {
    root_.write(std::string("templates/") + name, "bewerkt");
  }
  for (const char* path : paths) EXPECT_EQ(get(pages, reparsed, path, web::Mode::Debug).body, "bewerkt") << path;
}

TEST_F(PublicPagesTest, UnknownAddressesAddNoEntries) {
  const app::PageSet loaded = templates(false);
  const app::PublicPages pages(root_.path, clock_, true);
  // Stores what the site really has, plus the one not-found page, so that the count taken next can
  // grow only through unknown addresses.
  for (const char* path : {"/", "/albums", "/albums/rood-licht/zonder-jou", "/albums/rood-licht/de-kade", "/x"}) {
    get(pages, loaded, path);
  }
  const std::size_t settled = pages.cache()->entryCount();
  constexpr int kAddresses = 100'000;
  for (int i = 0; i < kAddresses; ++i) {
    const std::string n = std::to_string(i);
    // The remainder picks the kind of miss: 0 is an unknown song in a real album, 1 a real song
    // name under an unknown album, 2 a path outside the albums. An entry for each would let the
    // cache grow with whatever addresses visitors make up.
    const std::string path = i % 3 == 0   ? "/albums/rood-licht/lied-" + n
                             : i % 3 == 1 ? "/albums/album-" + n + "/zonder-jou"
                                          : "/onbekend/" + n;
    ASSERT_EQ(get(pages, loaded, path).body, "niet gevonden") << path;
  }
  EXPECT_EQ(pages.cache()->entryCount(), settled);
}

}  // namespace
