/*
 * Checks the calendar feed from its smallest pieces up to the whole text. The first tests call the
 * line folding and the text escaping directly, and the slug test goes through the tour parser,
 * since a show's slug begins its UID in the feed. The last test takes the full path: tour text is
 * parsed, the shows are written as a feed, and a Python iCalendar library reads that feed back.
 * Its printed fields are compared as one text, so the Python interpreter and its library must be
 * installed for that test to pass.
 */
#include "events/calendar.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "events/tour.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

using namespace std::chrono;

constexpr char kHeader[] = "date;city;venue;link;flags\n";
// Debian's python3 with python3-icalendar (scripts/install-deps --full).
constexpr char kPython[] = "/usr/bin/python3";

// Splits at CRLF and drops it from the lines. After the loop, start stands behind the last CRLF,
// so it equals the text's size only if the text ends in one; a lone line feed stays inside its
// line and does not split it.
std::vector<std::string> physicalLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last CRLF";
  return lines;
}

// Undoes folding by erasing three octets at each fold: the CRLF and the one blank that opens a
// continuation line.
std::string unfolded(std::string text) {
  for (std::size_t at; (at = text.find("\r\n ")) != std::string::npos;) text.erase(at, 3);
  return text;
}

TEST(Calendar, LongLinesFoldAt75OctetsBetweenCharacters) {
  const std::string values[] = {
      std::string(200, 'a'),
      // Two-, three- and four-byte sequences straddling every possible cut.
      std::string(73, 'x') + "é" + std::string(40, 'y'),
      [] {
        // Each round adds 2 + 3 + 4 = 9 octets. "LOCATION:" takes 9 of the first line's 75 and
        // leaves 66: seven rounds (63) and ë (2) reach 65, so a cut at 75 would fall after the
        // first octet of €. The line has to end at 74 or earlier.
        std::string s;
        for (int i = 0; i < 60; ++i) s += "ë€𝄞";
        return s;
      }(),
      "Schouwburg",
  };
  for (const std::string& value : values) {
    std::string out;
    events::appendContentLine("LOCATION", value, out);
    const std::vector<std::string> lines = physicalLines(out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // size() counts octets, not characters, and includes the blank that opens a continuation
      // line but not the CRLF.
      EXPECT_LE(lines[i].size(), 75u) << value;
      if (i > 0) {
        ASSERT_EQ(lines[i].front(), ' ') << value;
        // UTF-8 octets after the first of a sequence have the form 10xxxxxx. One of these right
        // behind the fold's blank means the sequence began on the line before: € is E2 82 AC, and
        // 82 & C0 gives 80.
        EXPECT_NE(static_cast<unsigned char>(lines[i][1]) & 0xC0, 0x80) << "a UTF-8 sequence was cut: " << value;
      }
    }
    // The length checks alone would pass if octets were lost or doubled at a fold; joining the
    // lines again shows that the value survived whole.
    EXPECT_EQ(unfolded(out), "LOCATION:" + value + "\r\n");
  }
}

TEST(Calendar, TextValuesAreEscaped) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"Theater De Spiegel; grote zaal", "Theater De Spiegel\\; grote zaal"},
      {"Stadsschouwburg, Utrecht", "Stadsschouwburg\\, Utrecht"},
      {"a\\b", "a\\\\b"},
      {"regel\r\nregel\nregel\rregel", "regel\\nregel\\nregel\\nregel"},
      {"bel\a en\ttab", "bel en\ttab"},
  };
  // CRLF, a lone line feed and a lone carriage return each become one escaped \n, so CRLF must be
  // taken as a pair or it would give two. The bell character is dropped and the tab stays.
  for (const auto& c : cases) {
    std::string out;
    events::appendCalendarText(c.text, out);
    EXPECT_EQ(out, c.escaped) << c.text;
  }
}

TEST(Calendar, ShowKeepsItsSlugWhenOtherLinesChange) {
  const std::string before = std::string(kHeader) +
                             "2035-10-04;Utrecht;Stadsschouwburg;;\n"
                             "2035-10-04;Utrecht;Stadsschouwburg;;\n"
                             "2035-10-11;Den Haag;Theater;;\n";
  // Compared with the text before, a show is added in front, one gains a flag, and the last gets
  // another venue and a link. None of this may alter the older slugs, since a calendar program
  // knows an event again by its UID.
  const std::string after = std::string(kHeader) +
                            "2035-09-01;Zwolle;Spoor;;\n"
                            "2035-10-04;Utrecht;Stadsschouwburg;;uitverkocht\n"
                            "2035-10-04;Utrecht;Stadsschouwburg;;\n"
                            "2035-10-11;Den Haag;Theater Aan Het Plein;https://example.org;\n";
  const auto slugs = [](const std::string& text) {
    std::vector<std::string> all;
    for (const events::Event& show : events::parseTour(text).shows) all.push_back(show.Slug);
    return all;
  };
  // Date and city make the slug; a second show on the same day in the same city gets -2, in file
  // order.
  EXPECT_EQ(slugs(before), (std::vector<std::string>{"2035-10-04-utrecht", "2035-10-04-utrecht-2", "2035-10-11-den-haag"}));
  EXPECT_EQ(slugs(after), (std::vector<std::string>{"2035-09-01-zwolle", "2035-10-04-utrecht", "2035-10-04-utrecht-2",
                                                    "2035-10-11-den-haag"}));
  // A run of characters such as " / " becomes a single hyphen, the leading apostrophe leaves none
  // behind, and ü is kept rather than reduced to u.
  EXPECT_EQ(slugs(std::string(kHeader) + "2035-10-04;'s-Hertogenbosch / Zürich;x;;\n"),
            std::vector<std::string>{"2035-10-04-s-hertogenbosch-zürich"});
}

// What a real iCalendar reader makes of the feed: one line per event with its
// fields, after a line with the parser's complaints.
std::string readWithIcalendar(const std::string& feed) {
  const std::string folder = testsupport::makeTempDir("calendar");
  testsupport::writeFile(folder + "/feed.ics", feed);
  // Line breaks inside a field print as a slash, which keeps each event on one output line. UID,
  // DTSTART, DTEND, SUMMARY and DTSTAMP are read without a default, so an event lacking one of
  // them ends the script with an error.
  const char* script = R"(
import sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
problems = [e for c in cal.walk() for e in c.errors]
print('problems:', problems)
for ev in cal.walk('VEVENT'):
    fields = [ev['UID'], ev.decoded('DTSTART').isoformat(), ev.decoded('DTEND').isoformat(), ev['SUMMARY'],
              ev.get('LOCATION', ''), ev.get('URL', ''), ev.get('DESCRIPTION', ''), ev.decoded('DTSTAMP')]
    print('|'.join(str(f).replace('\n', '/') for f in fields))
)";
  // With -c, Python puts the first argument after the script in sys.argv[1], here the path of the
  // feed.
  testsupport::Process python(kPython, {"-c", script, folder + "/feed.ics"});
  const auto exit = python.wait();
  EXPECT_TRUE(exit && exit->exitCode == 0) << python.err();
  return python.out();
}

TEST(Calendar, FeedReadsBackInACalendarParser) {
  // 83 octets in UTF-8, so the LOCATION line cannot fit in 75 and has to fold.
  const std::string venue = "Théâtre De Lange Zaal Met Een Naam Die Veel Langer Is Dan Vijfenzeventig Octetten";
  const events::TourParse tour = events::parseTour(
      std::string(kHeader) + "2035-10-04;Utrecht;Stadsschouwburg;https://example.org/kaarten?a=1&b=2;premiere, uitverkocht\n" +
      "2035-10-18;Groningen;\"Theater De Spiegel; grote zaal, boven\";;tryout\n" + "2035-11-01;Zutphen;\"" + venue +
      "\nachter de kerk\";https://example.org/k;\n");
  ASSERT_TRUE(tour.faults.empty());
  // The pointers refer into tour.shows, so tour must outlive them and its vector must not change
  // while they are in use.
  std::vector<const events::Event*> shows;
  for (const events::Event& show : tour.shows) shows.push_back(&show);
  // A fixed stamp makes DTSTAMP predictable; the clock's own time would differ on each run.
  const base::TimePoint stamp = sys_days{year{2035} / June / 2} + hours{8} + minutes{30};
  const std::string feed =
      events::writeCalendar(shows, {.artist = "Mirel Dassveld", .tour = "Sola Mira!", .uidHost = "www.example.org"}, stamp);

  for (const std::string& line : physicalLines(feed)) EXPECT_LE(line.size(), 75u) << line;
  const std::string read = readWithIcalendar(feed);
  // The end date is exclusive, so a show on 2035-10-04 ends on 2035-10-05. The sold-out flag also
  // appears in the summary. The description holds the flags; the third show has a link but no
  // flags, and there it holds the link.
  EXPECT_EQ(read,
            "problems: []\n"
            "2035-10-04-utrecht@www.example.org|2035-10-04|2035-10-05|Mirel Dassveld: Sola Mira! in Utrecht "
            "(uitverkocht)|Stadsschouwburg, Utrecht|https://example.org/kaarten?a=1&b=2|Première, Uitverkocht|"
            "2035-06-02 08:30:00+00:00\n"
            "2035-10-18-groningen@www.example.org|2035-10-18|2035-10-19|Mirel Dassveld: Sola Mira! in Groningen|"
            "Theater De Spiegel; grote zaal, boven, Groningen||Try-out|2035-06-02 08:30:00+00:00\n"
            "2035-11-01-zutphen@www.example.org|2035-11-01|2035-11-02|Mirel Dassveld: Sola Mira! in Zutphen|" +
                venue + "/achter de kerk, Zutphen|https://example.org/k|Kaarten: https://example.org/k|"
                        "2035-06-02 08:30:00+00:00\n");
}

}  // namespace
