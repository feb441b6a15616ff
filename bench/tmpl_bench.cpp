// Rendering speed of the template engine beside hand-written renderers of the
// same bytes: every page of the example site (its templates and content) and a
// larger generated site (6 albums of 12 songs, 40 shows) through the same
// templates. Each pair's outputs are compared once before timing. Runs pinned
// to one core; engine and hand-written batches alternate within each round, and
// the figures are medians over the rounds with their spread (max - min, as a
// share of the median).
//
//   tmpl_bench [--cpu=N] [--rounds=N] [--only=TEXT] [--renders=N --side=engine|hand] [--check]
// --only keeps the pages whose label contains TEXT, for profiling one of them.
// --check only compares the outputs, untimed; it exits 1 when a page differs,
// as a timed run does after its table (the test suite runs it so).
// --renders renders each kept page N times on one side only, untimed, for an
// instruction count (valgrind --tool=callgrind --toggle-collect='*renderTimes*').
// Other arguments are ignored.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "albums/catalogue.hpp"
#include "app/content_views.hpp"
#include "app/page_functions.hpp"
#include "preorder/page_data.hpp"
#include "preorder/views.hpp"
#include "tmpl/set.hpp"
#include "tmpl_hand_pages.hpp"

namespace {

// Every allocation of the process, so that the allocations of one render can be
// counted: often the hidden cost of a render.
std::atomic<long> allocations{0};

}  // namespace

// The replacements pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 15;
// Long enough for the clock to be exact, short enough for rounds to interleave finely.
constexpr auto kBatchTime = std::chrono::milliseconds(4);
// The engine may be this much slower than hand-written code, and less on the
// generated site's long lists (its home and albums pages), where a fast
// engine pays off most.
constexpr double kRatioLimit = 1.5;
constexpr double kLongListRatioLimit = 1.3;

constexpr int kAlbumCount = 6;
constexpr int kSongsPerAlbum = 12;
constexpr int kStanzasPerSong = 6;
constexpr int kShowCount = 40;
constexpr int kShowsPerMonth = 5;

const std::string kSiteDir = MIREL_SITE_DIR;
const std::string kTemplates = kSiteDir + "/templates";
// A day before every show of the example tour, so the home page lists them all.
const base::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2035} / 1 / 1};
const char* const kNowYear = "2035";
// The example site's settings (site/data/config/config.yaml) as the page functions see them.
const app::SiteIdentity kSite{"https://www.mireldassveld.nl", "Mirel Dassveld", "Sola Mira!", "vragen@example.org"};
// Copies of the limited pressing left, few enough for the shop's page to say so.
constexpr std::int64_t kCopiesLeft = 20;

struct Page {
  std::string label;
  std::string templateName;
  tmpl::Value data;
  std::function<void(std::string&)> hand;
  double limit = kRatioLimit;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string numbered(std::string_view prefix, int n) {
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

std::string dateText(int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "2036-%02d-%02d", month, day);
  return text;
}

// The generated site: long enough to measure the loops, with texts that need escaping.
struct GeneratedSite {
  albums::AlbumList albums;
  events::EventGroups shows;

  GeneratedSite() {
    for (int a = 0; a < kAlbumCount; ++a) {
      auto album = std::make_shared<albums::Album>();
      album->Name = numbered("Liedjes voor \"Later\" & Nu, deel ", a);
      album->Release = numbered("20", 10 + a);
      album->Path = numbered("liedjes-voor-later-deel-", a);
      album->Links = {{"Bandcamp", numbered("https://mirel.example.com/album/", a).append("?ref=site&x=1")},
                      {"Spotify", numbered("https://open.example.com/album/", a)},
                      {"Webwinkel", numbered("/winkel/album-", a)}};
      for (int s = 0; s < kSongsPerAlbum; ++s) {
        albums::Song song{numbered("Zonder Jou & mij, 's avonds ", s), {}, numbered("zonder-jou-", s),
                          numbered(s < 9 ? "0" : "", s + 1)};
        for (int k = 0; k < kStanzasPerSong; ++k) {
          song.Lyrics.push_back("Langs de kades loop ik 's avonds, waar het water \"zwijgt\"\nen de lichten van de "
                                "stad dansen op de golven, ver van huis <en> verder.");
        }
        album->Songs.push_back(std::move(song));
      }
      albums.push_back(std::move(album));
    }
    for (int e = 0; e < kShowCount; ++e) {
      if (e % kShowsPerMonth == 0) shows.emplace_back();
      events::Event show;
      show.Date = events::ParseDate(dateText(e / kShowsPerMonth + 1, e % 28 + 1));
      show.City = e % 3 == 0 ? "'s-Hertogenbosch" : "Utrecht";
      show.Venue = "Theater aan de \"Parade\" & Zaal " + std::to_string(e);
      show.Link = e % 4 == 3 ? "" : numbered("https://tickets.example.com/show?id=", e) + "&zaal=groot";
      show.Slug = numbered("2036-utrecht-", e);
      show.Flags.Soldout = e % 7 == 0;
      show.Flags.Premiere = e == 3;
      show.Flags.Tryout = e < 3;
      show.Flags.XL = e % 11 == 5;
      shows.back().push_back(std::move(show));
    }
  }
};

// The example site's content and the shop's records, as the handlers pass them.
struct ExampleSite {
  const albums::AlbumList& albums = albums::getAlbums(kSiteDir);
  events::EventGroups shows = events::comingShows(events::parseTour(readFile(kSiteDir + "/data/solamira_tour.csv")).shows, kNow);
  std::vector<orders::Product> products;
  handpages::OrderInfo info;
  preorder::OrderForm form;
  preorder::Refusal refusal;
  orders::MolliePayment payment;
  orders::PreOrder order;
  orders::MolliePayment paid;
  std::string orderId = "3f2c6a9e-8d1b-4c7a-9e2f-5b6d7c8e9f01";

  ExampleSite() {
    orders::Product cd;
    cd.ID = 2;
    cd.Name = "Sola Mira! — de cd";
    cd.Description = "Alle liedjes uit de voorstelling Sola Mira!, opgenomen in de studio met het voltallige "
                     "orkest. Met een boekje vol teksten en foto's.";
    cd.Price = 1999;
    cd.Stock = kCopiesLeft;
    products.push_back(cd);
    form = {2, "Anne de Vries & zn.", "anne@example.nl", "Kerkstraat 1 \"achter\"", "1234 AB", "Utrecht", ""};
    info = {2, &products.front(), 3998, 250, 4248, "", "b7Qd-9x_Tk2", false, {form.name, form.email, form.address, form.postcode, form.city}, {}};
    payment.Amount = 4248;
    payment.Status = "open";
    order.Name = form.name;
    order.Email = form.email;
    order.Address = form.address;
    order.Postcode = form.postcode;
    order.City = form.city;
    order.Number = 42;
    order.Items.resize(2);
    paid = payment;
    paid.Status = "paid";
  }
};

tmpl::Value mapOf(tmpl::Map map) { return tmpl::Value(std::move(map)); }

void addContentPages(std::vector<Page>& pages, const handpages::HandPages& hand, std::string_view site,
                     const albums::AlbumList& list, const events::EventGroups& shows,
                     const albums::Album& album, const albums::Song& song, double listLimit) {
  pages.push_back({std::string(site) + " index.html", "index.html",
                   mapOf({{"events", tmpl::borrowList(shows)}, {"nowYear", kNowYear}}),
                   [&hand, &shows](std::string& out) { hand.index(shows, out); }, listLimit});
  pages.push_back({std::string(site) + " albums.html", "albums.html",
                   mapOf({{"albums", tmpl::borrowList(list)}, {"nowYear", kNowYear}}),
                   [&hand, &list](std::string& out) { hand.albums(list, out); }, listLimit});
  pages.push_back({std::string(site) + " song.html", "song.html",
                   mapOf({{"album", tmpl::borrow(album)}, {"song", tmpl::borrow(song)},
                          {"albumTitle", tmpl::Value::borrowText(album.Path)}, {"nowYear", kNowYear}}),
                   [&hand, &album, &song](std::string& out) { hand.song(album, song, album.Path, out); }});
}

void addShopPages(std::vector<Page>& pages, const handpages::HandPages& hand, const ExampleSite& s) {
  pages.push_back({"example 404.html", "404.html", mapOf({}), [&hand](std::string& out) { hand.notFound(out); }});
  pages.push_back({"example preorder_index.html", "preorder_index.html",
                   mapOf({{"products", tmpl::borrowList(s.products)},
                          {"soldOut", false},
                          {"copiesLeft", kCopiesLeft},
                          {"nowYear", kNowYear}}),
                   [&hand, &s](std::string& out) { hand.preorderIndex(s.products, false, kCopiesLeft, out); }});
  pages.push_back({"example preorder_info.html", "preorder_info.html",
                   preorder::summaryPageData(*s.info.product, s.form, s.refusal, s.info.token),
                   [&hand, &s](std::string& out) { hand.preorderInfo(s.info, out); }});
  pages.push_back({"example preorder_pending.html", "preorder_pending.html",
                   mapOf({{"payment", tmpl::borrow(s.payment)},
                          {"orderID", tmpl::Value::borrowText(s.orderId)},
                          {"order", tmpl::borrow(s.order)}}),
                   [&hand, &s](std::string& out) { hand.pending(s.payment, s.orderId, s.order, out); }});
  pages.push_back({"example preorder_thankyou.html", "preorder_thankyou.html",
                   mapOf({{"receipt", preorder::receiptData(s.order, s.paid, kSite.contactEmail)}}),
                   [&hand, &s](std::string& out) { hand.thankYou(s.order, s.paid, out); }});
}

// Pins the process to `cpu`, or to the core it runs on when cpu < 0.
int pinToOneCore(int cpu) {
  if (cpu < 0) cpu = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) return -1;
  return cpu;
}

// The first byte where the two outputs differ, or npos.
std::size_t firstDifference(const std::string& a, const std::string& b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (ia == a.end() && ib == b.end()) return std::string::npos;
  return static_cast<std::size_t>(ia - a.begin());
}

struct Timing {
  std::vector<double> nsPerPage;
  double median() const {
    std::vector<double> v = nsPerPage;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double spread() const {
    const auto [lo, hi] = std::minmax_element(nsPerPage.begin(), nsPerPage.end());
    return (*hi - *lo) / median();
  }
};

struct Pair {
  const Page* page;
  std::function<void(std::string&)> engine;
  std::size_t bytes = 0;
  long iterations = 1;
  long engineAllocations = 0, handAllocations = 0;  // in one render, with the output's room made
  Timing engineTime, handTime;
};

// The allocations of one render into `out`, which already has its room.
long allocationsOf(const std::function<void(std::string&)>& render, std::string& out) {
  out.clear();
  const long before = allocations.load(std::memory_order_relaxed);
  render(out);
  return allocations.load(std::memory_order_relaxed) - before;
}

double nsPerRender(const std::function<void(std::string&)>& render, long iterations, std::string& out) {
  const auto start = Clock::now();
  for (long i = 0; i < iterations; ++i) {
    out.clear();
    render(out);
  }
  const auto elapsed = Clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(iterations);
}

// Iterations of the slower of the two that fill one batch.
long calibrate(const Pair& p, std::string& out) {
  long n = 1;
  while (true) {
    const double ns = std::max(nsPerRender(p.engine, n, out), nsPerRender(p.page->hand, n, out));
    if (ns * static_cast<double>(n) >= std::chrono::duration<double, std::nano>(kBatchTime).count() / 4) {
      return std::max(1L, static_cast<long>(std::chrono::duration<double, std::nano>(kBatchTime).count() / ns));
    }
    n *= 2;
  }
}

const char* option(int argc, char** argv, const char* name) {
  const std::size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0) return argv[i] + length;
  }
  return nullptr;
}

int intOption(int argc, char** argv, const char* name, int fallback) {
  const char* value = option(argc, argv, name);
  return value ? std::atoi(value) : fallback;
}

// Renders the page both ways once; false, with what differs, when the outputs
// differ or the hand-written renderer no longer fits its template.
bool sameOutputs(const Page& page, const std::function<void(std::string&)>& engine, std::string& engineOut,
                 std::string& handOut) {
  engineOut.clear();
  handOut.clear();
  engine(engineOut);
  try {
    page.hand(handOut);
  } catch (const std::out_of_range& e) {
    std::printf("%-32s hand-written renderer fails: %s\n", page.label.c_str(), e.what());
    return false;
  }
  const std::size_t at = firstDifference(engineOut, handOut);
  if (at == std::string::npos) return true;
  const std::size_t from = at < 40 ? 0 : at - 40;
  std::printf("%-32s outputs differ at byte %zu:\n  engine: %s\n  hand:   %s\n", page.label.c_str(), at,
              engineOut.substr(from, 80).c_str(), handOut.substr(from, 80).c_str());
  return false;
}

[[gnu::noinline]] void renderTimes(const std::function<void(std::string&)>& render, int times, std::string& out) {
  for (int i = 0; i < times; ++i) {
    out.clear();
    render(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool checkOnly = option(argc, argv, "--check") != nullptr;
  const int rounds = std::max(3, intOption(argc, argv, "--rounds=", kDefaultRounds));
  const int cpu = checkOnly ? -1 : pinToOneCore(intOption(argc, argv, "--cpu=", -1));

  const auto set = tmpl::Set::parseGlob(kTemplates + "/*.html", app::pageFunctions(base::systemClock(), kSite));
  const handpages::HandPages hand(kTemplates, kSite);
  const ExampleSite example;
  const GeneratedSite generated;
  const albums::SongPlace examplePlace = albums::findSong(example.albums, "rood-licht", "zonder-jou");
  const albums::Album& exampleAlbum = *examplePlace.album;
  const albums::Song exampleSong = *examplePlace.song;
  const albums::Album& bigAlbum = *generated.albums.front();

  std::vector<Page> pages;
  addContentPages(pages, hand, "example", example.albums, example.shows, exampleAlbum, exampleSong, kRatioLimit);
  addShopPages(pages, hand, example);
  addContentPages(pages, hand, "generated", generated.albums, generated.shows, bigAlbum, bigAlbum.Songs[3],
                  kLongListRatioLimit);

  std::vector<Pair> pairs;
  std::string engineOut, handOut;
  const char* only = option(argc, argv, "--only=");
  int differing = 0;
  for (const Page& page : pages) {
    if (only && page.label.find(only) == std::string::npos) continue;
    Pair p{&page, [&set, &page](std::string& out) {
                // A failure shows as outputs that differ from the hand-written ones.
                std::ignore = set->execute(page.templateName, page.data, out);
              }, 0, 1, 0, 0, {}, {}};
    if (!sameOutputs(page, p.engine, engineOut, handOut)) {
      ++differing;
      continue;
    }
    if (checkOnly) continue;
    p.bytes = engineOut.size();
    p.engineAllocations = allocationsOf(p.engine, engineOut);
    p.handAllocations = allocationsOf(page.hand, handOut);
    p.iterations = calibrate(p, engineOut);
    pairs.push_back(std::move(p));
  }
  if (checkOnly) {
    if (differing == 0) std::printf("every page's hand-written renderer writes the engine's bytes\n");
    return differing == 0 ? 0 : 1;
  }

  if (const int renders = intOption(argc, argv, "--renders=", 0); renders > 0) {
    const char* side = option(argc, argv, "--side=");
    const bool engineSide = side == nullptr || std::strcmp(side, "hand") != 0;
    for (const Pair& p : pairs) renderTimes(engineSide ? p.engine : p.page->hand, renders, engineOut);
    return 0;
  }

  for (int round = 0; round < rounds; ++round) {
    for (Pair& p : pairs) {
      // Alternate which goes first, so neither always meets a warm or cold cache.
      const bool engineFirst = round % 2 == 0;
      if (engineFirst) p.engineTime.nsPerPage.push_back(nsPerRender(p.engine, p.iterations, engineOut));
      p.handTime.nsPerPage.push_back(nsPerRender(p.page->hand, p.iterations, handOut));
      if (!engineFirst) p.engineTime.nsPerPage.push_back(nsPerRender(p.engine, p.iterations, engineOut));
    }
  }

  std::printf("template engine against hand-written renderers: cpu %d, %d rounds, median (spread)\n", cpu, rounds);
  std::printf("%-32s %8s  %9s %7s %6s  %9s %7s %6s  %6s  %s\n", "page", "bytes", "engine us", "MB/s", "spread",
              "hand us", "MB/s", "spread", "ratio", "allocs engine/hand");
  for (const Pair& p : pairs) {
    const double engine = p.engineTime.median();
    const double handNs = p.handTime.median();
    const auto mbps = [&](double ns) { return static_cast<double>(p.bytes) / ns * 1e3; };
    std::printf("%-32s %8zu  %9.2f %7.0f %5.1f%%  %9.2f %7.0f %5.1f%%  %6.2f  %ld/%ld%s\n", p.page->label.c_str(),
                p.bytes, engine / 1e3, mbps(engine), p.engineTime.spread() * 100, handNs / 1e3, mbps(handNs),
                p.handTime.spread() * 100, engine / handNs, p.engineAllocations, p.handAllocations,
                engine / handNs > p.page->limit ? "  over the limit" : "");
  }
  // A page left out of the table fails the run, so that a renderer left behind by its template is seen.
  return differing == 0 ? 0 : 1;
}
