// Field names remember the member they found on the record type met last:
// records of another type through the same place, ranges inside ranges, and
// renders of both types at once on many threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "render.hpp"
#include "tmpl/reflect.hpp"

namespace cachetest {

struct Tags {
  bool Solo = false;
  bool Duo = false;
};

struct Day {
  int number = 0;
  void appendLabel(std::string& out) const { out += "d" + std::to_string(number); }
};

struct Show {
  std::string City;
  std::int64_t Seats = 0;
  bool Soldout = false;
  Tags Flags;
  Day Date;
};

// The members of a Show in another order, so that each lies elsewhere.
struct Gig {
  Tags Flags;
  Day Date;
  bool Soldout = false;
  std::int64_t Seats = 0;
  std::string City;
};

}  // namespace cachetest

template <>
struct tmpl::Reflect<cachetest::Tags> {
  static constexpr std::string_view kName = "Tags";
  static void describe(tmpl::RecordBuilder<cachetest::Tags>& r) {
    r.field("Solo", &cachetest::Tags::Solo).field("Duo", &cachetest::Tags::Duo);
  }
};

template <>
struct tmpl::Reflect<cachetest::Day> {
  static constexpr std::string_view kName = "Day";
  static void describe(tmpl::RecordBuilder<cachetest::Day>& r) {
    r.textMethod("Label", &cachetest::Day::appendLabel);
  }
};

namespace cachetest {

// Show and Gig are described with the same members.
template <class T>
void describeShow(tmpl::RecordBuilder<T>& r) {
  r.field("City", &T::City).field("Seats", &T::Seats).field("Soldout", &T::Soldout).field("Flags", &T::Flags);
  r.field("Date", &T::Date);
}

}  // namespace cachetest

template <>
struct tmpl::Reflect<cachetest::Show> {
  static constexpr std::string_view kName = "Show";
  static void describe(tmpl::RecordBuilder<cachetest::Show>& r) { cachetest::describeShow(r); }
};

template <>
struct tmpl::Reflect<cachetest::Gig> {
  static constexpr std::string_view kName = "Gig";
  static void describe(tmpl::RecordBuilder<cachetest::Gig>& r) { cachetest::describeShow(r); }
};

namespace {

using cachetest::Gig;
using cachetest::Show;
using tmpl::Map;
using tmpl::Value;

// Prints of a text, an integer and a text method, tests with text branches
// and with steps in them, a {{with}} of the record's flags, a {{continue}} and
// an else branch.
const char* const kRow =
    "{{range .shows}}[{{.Date.Label}} {{if .Soldout}}vol{{else}}vrij{{end}} {{.City}}"
    "{{if .Seats}} ({{.Seats}} {{.City}}){{else}} -{{end}}"
    "{{with .Flags}}{{if .Solo}} solo{{end}}{{if .Duo}} duo{{end}}{{end}}"
    "{{if eq .City \"Ede\"}}{{continue}}{{end}}]{{end}}";

const char* const kRowOutput =
    "[d1 vrij Hoorn (120 Hoorn) solo][d2 vol Zutphen - duo][d3 vrij Ede (5 Ede)"
    "[d4 vol a&lt;b (7 a&lt;b) solo duo]";

std::vector<Show> shows() {
  return {{"Hoorn", 120, false, {true, false}, {1}}, {"Zutphen", 0, true, {false, true}, {2}},
          {"Ede", 5, false, {}, {3}}, {"a<b", 7, true, {true, true}, {4}}};
}

std::vector<Gig> gigs() {
  std::vector<Gig> out;
  for (const Show& s : shows()) out.push_back({s.Flags, s.Date, s.Soldout, s.Seats, s.City});
  return out;
}

template <class Records>
std::string renderRows(const tmpl::Set& set, const Records& records) {
  return tmpltest::renderTwice(set, "t.html", Value(Map{{"shows", tmpl::borrowList(records)}})).out;
}

TEST(MemberCache, RecordsOfAnotherTypeThroughTheSameRangeAreReadAsTheirOwn) {
  const auto set = tmpltest::makeSet({{"t.html", kRow}});
  const std::vector<Show> showRows = shows();
  const std::vector<Gig> gigRows = gigs();
  EXPECT_EQ(renderRows(*set, showRows), kRowOutput);
  EXPECT_EQ(renderRows(*set, gigRows), kRowOutput);
  EXPECT_EQ(renderRows(*set, showRows), kRowOutput);
  // And with the other type first.
  const auto other = tmpltest::makeSet({{"t.html", kRow}});
  EXPECT_EQ(renderRows(*other, gigRows), kRowOutput);
  EXPECT_EQ(renderRows(*other, showRows), kRowOutput);
}

TEST(MemberCache, RangesInsideABodyReadTheirOwnRecords) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"nested", "{{range .shows}}{{.City}}:{{range $.shows}}{{if .Soldout}}x{{else}}o{{end}}{{end}} {{end}}",
       "Hoorn:oxox Zutphen:oxox Ede:oxox a&lt;b:oxox "},
      {"break", "{{range .shows}}{{if .Soldout}}{{break}}{{end}}{{.City}}.{{end}}", "Hoorn."},
  };
  const std::vector<Show> rows = shows();
  for (const Case& c : cases) {
    const auto set = tmpltest::makeSet({{"t.html", c.text}});
    EXPECT_EQ(renderRows(*set, rows), c.expected) << c.name;
  }
}

// The rows of shows() as maps, each with another number of keys before the
// others, so that every key lies elsewhere in each row.
tmpl::List mapRows(const std::vector<Show>& rows) {
  tmpl::List out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Show& s = rows[i];
    Map row{{"City", Value::borrowText(s.City)}, {"Seats", s.Seats}, {"Soldout", s.Soldout},
            {"Flags", Map{{"Solo", s.Flags.Solo}, {"Duo", s.Flags.Duo}}}, {"Date", tmpl::borrow(s.Date)}};
    for (std::size_t k = 0; k < i; ++k) row.emplace("A" + std::to_string(k), Value());
    out.push_back(Value(std::move(row)));
  }
  return out;
}

TEST(MemberCache, MapsAndRecordsThroughTheSamePlacesAreReadAsTheirOwn) {
  // A place remembers a record's member or where a map held its key, in one
  // word: each must read the other's as a miss.
  const auto set = tmpltest::makeSet({{"t.html", kRow}});
  const std::vector<Show> showRows = shows();
  const tmpl::List maps = mapRows(showRows);
  EXPECT_EQ(renderRows(*set, maps), kRowOutput);
  EXPECT_EQ(renderRows(*set, showRows), kRowOutput);
  EXPECT_EQ(renderRows(*set, maps), kRowOutput);
}

// Renders the rows on a fresh set, so that the threads' first look-ups race,
// from several threads at once: even threads give `rows`, odd ones `others`,
// so the caches keep changing. Every render must write kRowOutput.
template <class Rows, class Others>
void expectSameRowsOnThreads(const Rows& rows, const Others& others) {
  constexpr int kThreads = 8;
  constexpr int kRenders = 40;
  const auto set = tmpltest::makeSet({{"t.html", kRow}});
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRenders; ++r) {
        const Value data = t % 2 == 0 ? Value(Map{{"shows", tmpl::borrowList(rows)}})
                                      : Value(Map{{"shows", tmpl::borrowList(others)}});
        const std::string out = tmpltest::renderOnce(*set, "t.html", data).out;
        if (out != kRowOutput) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(MemberCache, ThreadsMeetingBothTypesAtOnceWriteTheSameRows) {
  expectSameRowsOnThreads(shows(), gigs());
}

TEST(MemberCache, ThreadsMeetingMapsAndRecordsAtOnceWriteTheSameRows) {
  // Maps whose keys lie elsewhere in every row, against records.
  const std::vector<Show> showRows = shows();
  expectSameRowsOnThreads(showRows, mapRows(showRows));
}

}  // namespace
