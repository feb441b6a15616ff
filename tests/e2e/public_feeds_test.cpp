// The example site's public pages and feeds as search engines, link previews
// and calendar programs read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/site.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

// Serves a small tour and two albums from a temporary root and reads the answers as outside
// programs would: by status and type, with an XML parser for the sitemap and a JSON parser for
// structured data. Each test calls start() first, which writes the content and creates the site
// that get() then asks. The hostile text tries to close a script block and a quoted string, and
// ends with U+2028, a line separator that JSON allows unescaped. It serves as city, venue and song
// title, and must come back unchanged as a value.
constexpr char kHostile[] = "</script><script>alert(1)</script>\"' \u2028x";
constexpr char kPython[] = "/usr/bin/python3";

// `text` as a quoted field of the tour file.
std::string csvQuoted(std::string_view text) {
  // A quote inside the field is doubled, so a"b is written as "a""b". The outer quotes keep a
  // semicolon in the text from starting a new field.
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

class PublicFeedsTest : public ::testing::Test {
 protected:
  // The address is pasted into the YAML as it stands, so the caller must pass a valid YAML value,
  // including any quotes it needs. All files are written before the site is created.
  void start(const std::string& siteUrl) {
    // The pages are rendered with the source tree's own templates, so a change to their markup can
    // fail these tests.
    std::filesystem::copy(std::string(MIREL_SOURCE_DIR) + "/site/templates", root_.file("templates"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    root_.write("data/config/config.yaml", "mollie_token: test_token\nsite_url: " + siteUrl +
                                               "\nartist_name: Mirel Dassveld\ntour_title: Sola Mira!\n");
    // One show is long past and two are far ahead, so the expected feeds do not shift with the day
    // of the run. The last show has hostile city and venue, an empty link and the sold-out flag.
    root_.write("data/solamira_tour.csv",
                std::string("date;city;venue;link;flags\n"
                            "2020-01-01;Voorbij;Zaal;;\n"
                            "2099-10-04;Utrecht;Stadsschouwburg;https://example.org/kaarten;premiere\n"
                            "2099-10-11;") +
                    csvQuoted(kHostile) + ";" + csvQuoted(kHostile) + ";;uitverkocht\n");
    root_.write("data/albums/2016_Rood_Licht/info.json", "{}");
    root_.write("data/albums/2016_Rood_Licht/01_Zonder_Jou.lyric", "la\n");
    // A name with spaces instead of underscores keeps its number in the address: this song is
    // served at 13-met-spaties, while 01_Zonder_Jou becomes zonder-jou.
    root_.write("data/albums/2016_Rood_Licht/13 Met Spaties.lyric", "la\n");
    // The title goes through dump() so that its quotes are escaped and info.json stays valid JSON.
    // The song's address still comes from the file name, giving /albums/zout/eb.
    root_.write("data/albums/2019_Zout/info.json",
                std::string(R"({"Songs": [{"Title": )") + nlohmann::json(kHostile).dump() + "}]}");
    root_.write("data/albums/2019_Zout/01_Eb.lyric", "la\n");
    site_ = std::make_unique<app::Site>(root_.path, web::Mode::Test, app::StartOptions{});
  }

  // Uses EXPECT because ASSERT can only be used in functions that return void. A request without
  // an answer is reported here and yields a default answer, so the caller's checks go on without
  // reading an empty optional.
  testsupport::HttpAnswer get(std::string_view target, std::string_view method = "GET") {
    testsupport::HttpClient client(site_->socketPath());
    std::optional<testsupport::HttpAnswer> answer = client.request(method, target);
    EXPECT_TRUE(answer) << target;
    return answer.value_or(testsupport::HttpAnswer{});
  }

  // Declared before the site, so it is destroyed after it: the folder outlives the server that
  // reads from it.
  testsupport::TempRoot root_;
  std::unique_ptr<app::Site> site_;
};

// Every <script type="application/ld+json"> block of `page`, parsed.
std::vector<nlohmann::json> structuredData(const std::string& page) {
  constexpr std::string_view kOpen = "<script type=\"application/ld+json\">";
  std::vector<nlohmann::json> blocks;
  // Each round moves the position past the opening tag it found, so the next search goes on from
  // inside that block and the loop ends.
  for (std::size_t at = page.find(kOpen); at != std::string::npos; at = page.find(kOpen, at)) {
    at += kOpen.size();
    // A block ends at the first closing tag, as in a browser. A hostile text written unescaped
    // would therefore cut the JSON short and make the parse below fail.
    const std::size_t end = page.find("</script>", at);
    const std::string text = page.substr(at, end - at);
    // With exceptions turned off, bad JSON gives a discarded value, and the test can print the
    // block that failed.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    blocks.push_back(std::move(parsed));
  }
  return blocks;
}

TEST_F(PublicFeedsTest, AddressesAnswerWithTheirStatusAndType) {
  start("https://www.example.org");
  // The 404 rows mark the edges: a show without its .ics ending, a date with no show, a path in
  // other case, and known paths asked with the wrong method.
  const struct {
    const char* method;
    const char* target;
    int status;
    const char* type;
  } cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/agenda.ics", 200, "text/calendar; charset=utf-8"},
      {"GET", "/agenda/2099-10-04-utrecht.ics", 200, "text/calendar; charset=utf-8"},
      {"GET", "/agenda/2099-10-04-utrecht", 404, "text/html; charset=utf-8"},
      {"GET", "/agenda/2099-01-01-nergens.ics", 404, "text/html; charset=utf-8"},
      {"GET", "/sitemap.xml", 200, "application/xml; charset=utf-8"},
      {"GET", "/robots.txt", 200, "text/plain; charset=utf-8"},
      {"GET", "/albums/rood-licht/13-met-spaties", 200, "text/html; charset=utf-8"},
      {"GET", "/nothing", 404, "text/html; charset=utf-8"},
      {"GET", "/Albums", 404, "text/html; charset=utf-8"},
      {"GET", "/preorder/webhook", 404, "text/html; charset=utf-8"},
      {"POST", "/", 404, "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const testsupport::HttpAnswer answer = get(c.target, c.method);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(answer.header("Content-Type").value_or(""), c.type) << c.target;
  }
  // The trailing-slash redirects stay.
  EXPECT_EQ(get("/albums/").status, 301);
  EXPECT_EQ(get("/robots.txt").body,
            "User-agent: *\nDisallow: /preorder/\nSitemap: https://www.example.org/sitemap.xml\n");
  const std::string feed = get("/agenda.ics").body;
  // The part of the UID after the @ is the host of the configured site address. The search
  // includes \r\n, the line ending iCalendar requires.
  EXPECT_NE(feed.find("UID:2099-10-04-utrecht@www.example.org\r\n"), std::string::npos) << feed;
  EXPECT_EQ(feed.find("Voorbij"), std::string::npos) << "a show that is over";
}

TEST_F(PublicFeedsTest, SitemapIsXmlNamingEveryPage) {
  start("https://www.example.org");
  const std::string folder = testsupport::makeTempDir("sitemap");
  testsupport::writeFile(folder + "/sitemap.xml", get("/sitemap.xml").body);
  // The sitemap's elements are in a namespace, so each search needs the prefix map. print puts a
  // space between its two values, which is why expected lines without lastmod end in a space.
  const char* script = R"(
import sys, xml.etree.ElementTree as ET
ns = {'s': 'http://www.sitemaps.org/schemas/sitemap/0.9'}
for url in ET.parse(sys.argv[1]).getroot().findall('s:url', ns):
    lastmod = url.find('s:lastmod', ns)
    print(url.find('s:loc', ns).text, 'lastmod' if lastmod is not None else '')
)";
  testsupport::Process python(kPython, {"-c", script, folder + "/sitemap.xml"});
  const auto exit = python.wait();
  ASSERT_TRUE(exit && exit->exitCode == 0) << python.err();
  // The order counts too: the 2019 album comes before the 2016 one, and songs follow their file
  // numbers.
  EXPECT_EQ(python.out(),
            "https://www.example.org/ lastmod\n"
            "https://www.example.org/albums \n"
            "https://www.example.org/albums/zout/eb \n"
            "https://www.example.org/albums/rood-licht/zonder-jou \n"
            "https://www.example.org/albums/rood-licht/13-met-spaties \n"
            "https://www.example.org/preorder \n");
}

TEST_F(PublicFeedsTest, StructuredDataHoldsHostileTextsAsValues) {
  start("https://www.example.org");
  const std::string home = get("/").body;
  const std::vector<nlohmann::json> events = structuredData(home);
  // Two of the three shows in the tour file: the one from 2020 is over and left out.
  ASSERT_EQ(events.size(), 2u) << home;
  EXPECT_EQ(events[0]["@type"], "MusicEvent");
  EXPECT_EQ(events[0]["name"], "Sola Mira! in Utrecht");
  EXPECT_EQ(events[0]["startDate"], "2099-10-04");
  EXPECT_EQ(events[0]["location"]["address"]["addressLocality"], "Utrecht");
  EXPECT_EQ(events[0]["performer"]["name"], "Mirel Dassveld");
  EXPECT_EQ(events[0]["offers"]["url"], "https://example.org/kaarten");
  EXPECT_EQ(events[0]["offers"]["availability"], "https://schema.org/InStock");
  EXPECT_EQ(events[0]["image"], "https://www.example.org/static/og-image.png");
  // Compared after parsing, so the escaping in the page must give back exactly the original text.
  EXPECT_EQ(events[1]["location"]["name"], kHostile);
  EXPECT_EQ(events[1]["location"]["address"]["addressLocality"], kHostile);
  EXPECT_EQ(events[1]["offers"]["availability"], "https://schema.org/SoldOut");
  // An empty link leaves the key out rather than giving an empty address.
  EXPECT_EQ(events[1]["offers"].count("url"), 0u);
  EXPECT_EQ(home.find("<script>alert"), std::string::npos) << "a tour field ended a script block";

  const std::vector<nlohmann::json> albums = structuredData(get("/albums").body);
  // Newest first: index 0 is the 2019 album with the hostile title, index 1 the 2016 album with
  // its two lyric files.
  ASSERT_EQ(albums.size(), 2u);
  EXPECT_EQ(albums[0]["@type"], "MusicAlbum");
  EXPECT_EQ(albums[0]["track"][0]["name"], kHostile);
  EXPECT_EQ(albums[1]["numTracks"], 2);
  EXPECT_EQ(albums[1]["track"][0]["url"], "https://www.example.org/albums/rood-licht/zonder-jou");

  const std::string song = get("/albums/rood-licht/zonder-jou").body;
  const std::vector<nlohmann::json> recording = structuredData(song);
  ASSERT_EQ(recording.size(), 1u);
  EXPECT_EQ(recording[0]["@type"], "MusicRecording");
  EXPECT_EQ(recording[0]["inAlbum"]["name"], "Rood Licht");
  for (const char* tag : {"property=\"og:title\"", "property=\"og:description\"", "property=\"og:type\"",
                          "property=\"og:url\" content=\"https://www.example.org/albums/rood-licht/zonder-jou\"",
                          "property=\"og:image\" content=\"https://www.example.org/static/og-image.png\"",
                          "property=\"og:locale\" content=\"nl_NL\"", "name=\"description\""}) {
    EXPECT_NE(song.find(tag), std::string::npos) << tag;
  }
}

TEST_F(PublicFeedsTest, WithoutSiteAddressAbsoluteLinksAreLeftOut) {
  start("\"\"");
  // Sitemap entries are full addresses, so without a site address there is no sitemap, and
  // robots.txt drops the line that points to it.
  EXPECT_EQ(get("/sitemap.xml").status, 404);
  EXPECT_EQ(get("/robots.txt").body, "User-agent: *\nDisallow: /preorder/\n");
  const std::string home = get("/").body;
  EXPECT_EQ(home.find("og:url"), std::string::npos);
  EXPECT_EQ(home.find("og:image"), std::string::npos);
  // Both events are still described; only what needs the site's own address goes.
  EXPECT_EQ(structuredData(home).size(), 2u);
  // Calendar entries keep a UID of the same form, with localhost as its host part.
  EXPECT_NE(get("/agenda.ics").body.find("UID:2099-10-04-utrecht@localhost\r\n"), std::string::npos);
}

}  // namespace
