// Range bodies over records, which the set lays out again for the records'
// type once a first round has run: the rounds after it, renders of other
// types through the same range, and renders at once on many threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "render.hpp"
#include "tmpl/reflect.hpp"

namespace resolvetest {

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

}  // namespace resolvetest

template <>
struct tmpl::Reflect<resolvetest::Tags> {
  static constexpr std::string_view kName = "Tags";
  static void describe(tmpl::RecordBuilder<resolvetest::Tags>& r) {
    r.field("Solo", &resolvetest::Tags::Solo).field("Duo", &resolvetest::Tags::Duo);
  }
};

template <>
struct tmpl::Reflect<resolvetest::Day> {
  static constexpr std::string_view kName = "Day";
  static void describe(tmpl::RecordBuilder<resolvetest::Day>& r) {
    r.textMethod("Label", &resolvetest::Day::appendLabel);
  }
};

namespace resolvetest {

// Show and Gig are described with the same members.
template <class T>
void describeShow(tmpl::RecordBuilder<T>& r) {
  r.field("City", &T::City).field("Seats", &T::Seats).field("Soldout", &T::Soldout).field("Flags", &T::Flags);
  r.field("Date", &T::Date);
}

}  // namespace resolvetest

template <>
struct tmpl::Reflect<resolvetest::Show> {
  static constexpr std::string_view kName = "Show";
  static void describe(tmpl::RecordBuilder<resolvetest::Show>& r) { resolvetest::describeShow(r); }
};

template <>
struct tmpl::Reflect<resolvetest::Gig> {
  static constexpr std::string_view kName = "Gig";
  static void describe(tmpl::RecordBuilder<resolvetest::Gig>& r) { resolvetest::describeShow(r); }
};

namespace {

using resolvetest::Gig;
using resolvetest::Show;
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
  std::string out;
  set.execute("t.html", Value(Map{{"shows", tmpl::borrowList(records)}}), out);
  return out;
}

TEST(ResolvedRangeBody, RoundsAfterTheFirstAndLaterRendersWriteWhatTheFirstRoundWould) {
  const auto set = tmpltest::makeSet({{"t.html", kRow}});
  const std::vector<Show> rows = shows();
  EXPECT_EQ(renderRows(*set, rows), kRowOutput);
  EXPECT_EQ(renderRows(*set, rows), kRowOutput);
}

TEST(ResolvedRangeBody, RecordsOfAnotherTypeThroughTheSameRangeAreReadAsTheirOwn) {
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

TEST(ResolvedRangeBody, StepsFirstRunInALaterRoundAreRead) {
  // The first round takes none of the branches: their steps have not read a
  // record yet when the body is laid out again.
  const auto set = tmpltest::makeSet(
      {{"t.html", "{{range .shows}}{{if .Soldout}}{{.City}}{{with .Flags}}{{if .Duo}}+{{end}}{{end}}{{end}};{{end}}"}});
  const std::vector<Show> rows = {
      {"Hoorn", 1, false, {}, {}}, {"Zutphen", 0, true, {false, true}, {}}, {"Ede", 5, true, {}, {}}};
  EXPECT_EQ(renderRows(*set, rows), ";Zutphen+;Ede;");
  EXPECT_EQ(renderRows(*set, rows), ";Zutphen+;Ede;");
}

TEST(ResolvedRangeBody, RangesInsideABodyWalkTheirOwnRecords) {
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
    EXPECT_EQ(renderRows(*set, rows), c.expected) << c.name;
  }
}

TEST(ResolvedRangeBody, ThreadsMeetingTheFirstRoundsAtOnceWriteTheSameRows) {
  const std::vector<Show> showRows = shows();
  const std::vector<Gig> gigRows = gigs();
  constexpr int kThreads = 8;
  constexpr int kRenders = 40;
  // A fresh set, so that the threads' first rounds race to lay the body out;
  // half the threads give the records of the other type.
  const auto set = tmpltest::makeSet({{"t.html", kRow}});
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRenders; ++r) {
        const std::string out = t % 2 == 0 ? renderRows(*set, showRows) : renderRows(*set, gigRows);
        if (out != kRowOutput) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
