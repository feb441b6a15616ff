// Rendering speed of the template engine: an albums page (6 albums of 12 songs
// with lyrics and links) and a home page (40 events in month groups), each
// through a layout of shared pieces. Reports time per page and output MB/s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tmpl/reflect.hpp"
#include "tmpl/set.hpp"

namespace {

std::string numbered(std::string_view prefix, int n);

struct BenchDate {
  int day = 1;
  int month = 1;
  int year = 2026;
  std::string Format() const { return std::to_string(day) + numbered(" mrt ", year); }
  std::string Title() const { return numbered("maart ", year); }
};

struct BenchSong {
  std::string Title;
  std::string Path;
  std::string NR;
  std::vector<std::string> Lyrics;
};

struct BenchAlbum {
  std::string Name;
  std::string Release;
  std::string Path;
  std::vector<BenchSong> Songs;
  std::map<std::string, std::string> Links;
};

struct BenchEvent {
  BenchDate Date;
  std::string Venue;
  std::string City;
  std::string Link;
  bool SoldOut = false;
};

}  // namespace

template <>
struct tmpl::Reflect<BenchDate> {
  static constexpr std::string_view kName = "MyTime";
  static void describe(tmpl::RecordBuilder<BenchDate>& r) {
    r.method("Format", &BenchDate::Format).method("Title", &BenchDate::Title);
  }
};
template <>
struct tmpl::Reflect<BenchSong> {
  static constexpr std::string_view kName = "Song";
  static void describe(tmpl::RecordBuilder<BenchSong>& r) {
    r.field("Title", &BenchSong::Title).field("Path", &BenchSong::Path).field("NR", &BenchSong::NR)
        .field("Lyrics", &BenchSong::Lyrics);
  }
};
template <>
struct tmpl::Reflect<BenchAlbum> {
  static constexpr std::string_view kName = "Album";
  static void describe(tmpl::RecordBuilder<BenchAlbum>& r) {
    r.field("Name", &BenchAlbum::Name).field("Release", &BenchAlbum::Release).field("Path", &BenchAlbum::Path)
        .field("Songs", &BenchAlbum::Songs).field("Links", &BenchAlbum::Links);
  }
};
template <>
struct tmpl::Reflect<BenchEvent> {
  static constexpr std::string_view kName = "Event";
  static void describe(tmpl::RecordBuilder<BenchEvent>& r) {
    r.field("Date", &BenchEvent::Date).field("Venue", &BenchEvent::Venue).field("City", &BenchEvent::City)
        .field("Link", &BenchEvent::Link).field("SoldOut", &BenchEvent::SoldOut);
  }
};

namespace {

const char* const kLayout = R"({{define "head"}}<!DOCTYPE html>
<html lang="nl">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="stylesheet" href="/static/site.css">
<style>
:root { --velvet: #4a0d1c; --gold: #d9a441; --cream: #faf3e7; }
body { margin: 0; font-family: Georgia, serif; background: var(--cream); color: #2a1a17; }
header.site { background: var(--velvet); color: var(--cream); padding: 1rem 2rem; }
</style>
{{end}}
{{define "header"}}</head>
<body>
<!-- navigation -->
<header class="site">
  <a class="brand" href="/">Mirel Dassveld</a>
  <nav>
    <a href="/"{{if eq . "home"}} aria-current="page"{{end}}>Home</a>
    <a href="/albums"{{if eq . "albums"}} aria-current="page"{{end}}>Albums</a>
    <a href="/preorder"{{if eq . "preorder"}} aria-current="page"{{end}}>Pre-order</a>
  </nav>
</header>
{{end}}
{{define "footer"}}<footer class="site">
  <p>&copy; {{.}} Mirel Dassveld &middot; <a href="mailto:info@example.nl">info@example.nl</a></p>
</footer>
<script>var year = {{.}};</script>
</body>
</html>
{{end}})";

const char* const kAlbums = R"({{template "head"}}<title>Albums · Mirel Dassveld</title>
{{template "header" "albums"}}
<main id="inhoud">
  <h1>Albums</h1>
  <div class="albums">
    {{range .albums}}{{$album := .}}
    <article class="album card" id="{{$album.Path}}">
      <h2>{{$album.Name}}</h2>
      <p class="release">Verschenen: {{$album.Release}}</p>
      <ol class="songs">
        {{- range .Songs}}
        <li><span class="nr">{{.NR}}</span> <a href="/albums/{{$album.Path}}/{{.Path}}">{{.Title}}</a>
          <blockquote class="lyrics">{{range .Lyrics}}<p>{{.}}</p>{{end}}</blockquote>
        </li>
        {{- end}}
      </ol>
      <ul class="links">{{range $name, $url := .Links}}<li><a href="{{$url}}" rel="noopener">{{$name}}</a></li>{{end}}</ul>
    </article>
    {{end}}
  </div>
</main>
{{template "footer" .nowYear}})";

const char* const kIndex = R"({{template "head"}}<title>Mirel Dassveld · Sola Mira!</title>
{{template "header" "home"}}
<main id="inhoud">
  <section class="hero"><h1 class="hero-title">Sola <em>Mira!</em></h1></section>
  <section class="tour">
    {{range .events}}{{with index . 0}}<h2 class="month">{{.Date.Title}}</h2>{{end}}
    <ul class="events">
      {{- range .}}
      <li class="event{{if .SoldOut}} soldout{{end}}">
        <time>{{.Date.Format}}</time> <span class="venue">{{.Venue}}</span>, <span class="city">{{.City}}</span>
        {{if .SoldOut}}<span class="badge">Uitverkocht</span>{{else}}<a class="btn" href="{{.Link}}">Kaarten</a>{{end}}
      </li>
      {{- end}}
    </ul>
    {{end}}
  </section>
</main>
{{template "footer" .nowYear}})";

// prefix followed by the number; built by appending, which also keeps g++ 12's
// -Wrestrict false alarm on "literal" + std::string away at -O3.
std::string numbered(std::string_view prefix, int n) {
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

constexpr int kAlbumCount = 6;
constexpr int kSongsPerAlbum = 12;
constexpr int kStanzas = 4;
constexpr int kEventCount = 40;
constexpr int kEventsPerMonth = 5;

std::vector<BenchAlbum> makeAlbums() {
  std::vector<BenchAlbum> albums;
  for (int a = 0; a < kAlbumCount; ++a) {
    BenchAlbum album{numbered("Rood Licht ", a), "2024", numbered("rood-licht-", a), {}, {}};
    album.Links = {{"spotify", numbered("https://open.example.com/album/", a)},
                   {"bandcamp", numbered("https://mirel.example.com/album/", a).append("?ref=site&x=1")}};
    for (int s = 0; s < kSongsPerAlbum; ++s) {
      BenchSong song{numbered("Zonder Jou & mij ", s), numbered("zonder-jou-", s),
                     numbered(s < 9 ? "0" : "", s + 1), {}};
      for (int k = 0; k < kStanzas; ++k) {
        song.Lyrics.push_back("Langs de kades loop ik 's avonds, waar het water \"zwijgt\"\nen de lichten van de stad "
                              "dansen op de golven, ver van huis.");
      }
      album.Songs.push_back(std::move(song));
    }
    albums.push_back(std::move(album));
  }
  return albums;
}

std::vector<std::vector<BenchEvent>> makeEvents() {
  std::vector<std::vector<BenchEvent>> months;
  for (int e = 0; e < kEventCount; ++e) {
    if (e % kEventsPerMonth == 0) months.emplace_back();
    months.back().push_back(BenchEvent{BenchDate{e % 28 + 1, e / kEventsPerMonth + 1, 2026}, "Stadsschouwburg",
                                       "Utrecht", numbered("https://tickets.example.com/show?id=", e),
                                       e % 7 == 0});
  }
  return months;
}

std::shared_ptr<const tmpl::Set> loadPages() {
  char dir[] = "/tmp/tmpl-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) std::abort();
  const std::pair<const char*, const char*> files[] = {
      {"layout.html", kLayout}, {"albums.html", kAlbums}, {"index.html", kIndex}};
  for (const auto& [name, text] : files) std::ofstream(std::string(dir).append("/").append(name)) << text;
  auto set = tmpl::Set::parseGlob(std::string(dir).append("/*.html"), {});
  for (const auto& [name, text] : files) std::remove(std::string(dir).append("/").append(name).c_str());
  ::rmdir(dir);
  return set;
}

void renderPage(benchmark::State& state, const char* page, const tmpl::Value& data) {
  static const auto pages = loadPages();
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    pages->execute(page, data, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["page_bytes"] = static_cast<double>(out.size());
}

void BM_AlbumsPage(benchmark::State& state) {
  static const auto albums = makeAlbums();
  const tmpl::Value data(tmpl::Map{{"albums", tmpl::borrowList(albums)}, {"nowYear", "2026"}});
  renderPage(state, "albums.html", data);
}

void BM_IndexPage(benchmark::State& state) {
  static const auto events = makeEvents();
  const tmpl::Value data(tmpl::Map{{"events", tmpl::borrowList(events)}, {"nowYear", "2026"}});
  renderPage(state, "index.html", data);
}

BENCHMARK(BM_AlbumsPage);
BENCHMARK(BM_IndexPage);
BENCHMARK(BM_AlbumsPage)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
