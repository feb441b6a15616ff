// The template engine against itself: one template rendered with record data
// and with map data holding the same fields, each twice on the same set (the
// second render meets the member caches the first filled). Properties: a warm
// render writes the same bytes and fails the same way as a cold one; where
// the records render, the maps render too, with the same bytes, unless a
// whole record is printed: a record prints as "{...}" and a map as
// "map[...]", which a URL attribute may also refuse as a scheme.
#include <cstdint>
#include <string>
#include <vector>

#include "property.hpp"
#include "template_text.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/reflect.hpp"
#include "tmpl/set.hpp"

namespace difffuzz {

// Members in name order, as a map keeps its keys, so that a record and its
// map print alike as JS.
struct Tags {
  bool Duo = false;
  bool Solo = false;
};

struct Show {
  std::string City;
  Tags Flags;
  std::vector<std::string> Notes;
  std::int64_t Seats = 0;
  bool Soldout = false;
};

}  // namespace difffuzz

template <>
struct tmpl::Reflect<difffuzz::Tags> {
  static constexpr std::string_view kName = "Tags";
  static void describe(tmpl::RecordBuilder<difffuzz::Tags>& r) {
    r.field("Duo", &difffuzz::Tags::Duo).field("Solo", &difffuzz::Tags::Solo);
  }
};

template <>
struct tmpl::Reflect<difffuzz::Show> {
  static constexpr std::string_view kName = "Show";
  static void describe(tmpl::RecordBuilder<difffuzz::Show>& r) {
    r.field("City", &difffuzz::Show::City).field("Flags", &difffuzz::Show::Flags).field("Notes", &difffuzz::Show::Notes);
    r.field("Seats", &difffuzz::Show::Seats).field("Soldout", &difffuzz::Show::Soldout);
  }
};

namespace {

using difffuzz::Show;

const std::vector<Show> kShows = {
    {"Hoorn", {false, true}, {"a<b", "x"}, 120, false},
    {"<zq1>", {true, false}, {}, 0, true},
    {"", {true, true}, {"\"'&"}, -5, false},
};

tmpl::Value asMap(const Show& s) {
  tmpl::List notes;
  for (const std::string& n : s.Notes) notes.emplace_back(n);
  return tmpl::Value(tmpl::Map{{"City", s.City},
                               {"Flags", tmpl::Map{{"Duo", s.Flags.Duo}, {"Solo", s.Flags.Solo}}},
                               {"Notes", std::move(notes)},
                               {"Seats", s.Seats},
                               {"Soldout", s.Soldout}});
}

// The page data with the shows as records, or as maps.
tmpl::Value data(bool records) {
  tmpl::Map page;
  page["X"] = "<zq1 a='\"'>&</zq1>";
  page["N"] = 3;
  if (records) {
    page["S"] = tmpl::borrowList(kShows);
    page["One"] = tmpl::borrow(kShows.front());
  } else {
    tmpl::List shows;
    for (const Show& s : kShows) shows.push_back(asMap(s));
    page["S"] = std::move(shows);
    page["One"] = asMap(kShows.front());
  }
  return tmpl::Value(std::move(page));
}

struct Outcome {
  bool ok = false;
  std::string out;
  std::string error;
};

Outcome renderOnce(const tmpl::Set& set, const tmpl::Value& page) {
  Outcome o;
  const auto done = set.execute("t.html", page, o.out);
  o.ok = static_cast<bool>(done);
  if (!done) o.error = done.error().message;
  return o;
}

// Renders cold and warm; both must agree.
Outcome renderTwice(const tmpl::Set& set, const tmpl::Value& page) {
  const Outcome cold = renderOnce(set, page);
  const Outcome warm = renderOnce(set, page);
  fuzz::require(warm.out == cold.out, "a warm render wrote other bytes than the cold one", cold.out + "\n" + warm.out);
  fuzz::require(warm.error == cold.error, "a warm render failed otherwise", cold.error + "\n" + warm.error);
  return cold;
}

// Whether the outputs may show a whole record or map printed as text: a
// brace (as it stands or percent-encoded) from a record, "map" or a refused
// URL from a map.
bool printsWholeRecord(std::string_view fromRecords, std::string_view fromMaps) {
  const auto holds = [](std::string_view text, std::string_view part) { return text.find(part) != text.npos; };
  return holds(fromRecords, "{") || holds(fromRecords, "%7B") || holds(fromMaps, "map") ||
         holds(fromMaps, "about:invalid");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const std::shared_ptr<const tmpl::Set> set = fuzz::parseTemplateText(text);
  if (!set) return 0;
  const tmpl::Value records = data(true);
  const tmpl::Value maps = data(false);
  const Outcome fromRecords = renderTwice(*set, records);
  const Outcome fromMaps = renderTwice(*set, maps);
  if (!fromRecords.ok) return 0;
  fuzz::require(fromMaps.ok, "maps fail where records render", fromMaps.error);
  if (!printsWholeRecord(fromRecords.out, fromMaps.out) && text.find("map") == std::string_view::npos) {
    fuzz::require(fromMaps.out == fromRecords.out, "records and maps render differently",
                  fromRecords.out + "\n" + fromMaps.out);
  }
  return 0;
}
