/*
 * Runs the tour file through the server's own CSV reader, date parser and flag setter, and reports
 * what they reject or ignore. The bytes are decoded first, then read record by record. Each record
 * passes the header, date, field count and flag tests in that order, and the first one that
 * settles its fate ends the work on it. A bad record does not end the run.
 */
#include "tools/internal/checks.hpp"

#include <fmt/format.h>

#include <vector>

#include "base/file.hpp"
#include "base/path.hpp"
#include "events/csv_reader.hpp"
#include "events/event.hpp"
#include "events/my_time.hpp"

namespace tools {
namespace {

// The tour the home page shows.
constexpr char kTourFile[] = "data/solamira_tour.csv";
constexpr std::string_view kHeaderMark = "date";
constexpr std::size_t kEventFields = 5;  // date; town; venue; link; flags
// Counted from 0. It must stay below kEventFields, since the field count test is what makes this
// index valid.
constexpr std::size_t kFlagsField = 4;

// False when the date does not parse: the show is dropped, so the rest of it does not matter.
bool checkDate(const std::string& path, std::size_t line, const std::string& field, Report& report) {
  events::MyTime date;
  const base::Status<events::DateError> parsed = date.ParseDate(field);
  if (parsed) return true;
  report.leftOut(path, fmt::format("{}; the show is left out", parsed.error().text), line);
  return false;
}

// A word counts as known when the server's own SetFlags sets a mark for it.
void checkFlags(const std::string& path, std::size_t line, std::string_view flags, Report& report) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = flags.find(',', start);
    // Without a further comma the length is still larger than what is left, and substr cuts it at
    // the end. "xl,solo" gives "xl" and "solo"; "xl," gives "xl" and an empty word.
    const std::string_view word = flags.substr(start, comma - start);
    // A new event for each word, so that a mark set by an earlier word cannot hide an unknown one
    // after it.
    events::Event probe;
    probe.SetFlags(word);
    // Blank words, as from an empty field or a doubled comma, set no mark either but are not
    // reported.
    if (probe.Flags == events::EventFlags{} &&
        word.find_first_not_of(" \t") != std::string_view::npos) {
      report.warning(path, fmt::format("unknown flag \"{}\" is ignored (known: uitverkocht, tryout, "
                                       "premiere, preview, xl, solo, duo)",
                                       word),
                     line);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

}  // namespace

void checkTourText(const std::string& path, std::string_view bytes, Report& report) {
  const std::string text = decodedAsTheSiteReads(path, bytes, report);
  events::CsvReader reader(text);
  std::vector<std::string> fields;
  for (;;) {
    const events::CsvRead read = reader.read(fields);
    if (!read) {
      const events::CsvError& error = read.error();
      const std::string where = error.column > 0 ? fmt::format("column {}: ", error.column) : "";
      report.leftOut(path, fmt::format("{}{}; the home page leaves this record out", where,
                                       error.cause),
                     error.line);
      // Going on relies on the reader having moved past the record it failed on; otherwise this
      // loop would not end.
      continue;
    }
    if (!read.value()) return;
    const std::size_t line = reader.recordLine();
    // Skips a record with exactly this first field wherever it stands, not just at the top. "Date"
    // is no match and goes on to the date check.
    if (fields[0] == kHeaderMark) continue;
    if (!checkDate(path, line, fields[0], report)) continue;
    // A record with a bad date has already been dropped, so it gets no second finding for its
    // length. With four fields there is no fields[4], so the flags are not looked at.
    if (fields.size() < kEventFields) {
      report.warning(path, fmt::format("{} fields where a show has {}; the missing ones are empty",
                                       fields.size(), kEventFields),
                     line);
      continue;
    }
    checkFlags(path, line, fields[kFlagsField], report);
  }
}

void checkTour(const std::string& rootDir, Report& report) {
  const std::string path = base::joinPath(rootDir, kTourFile);
  std::string text;
  if (const base::Status<base::FileError> read = base::readWholeFile(path, text); !read) {
    report.leftOut(path, fmt::format("the tour file cannot be read ({}); the home page shows no "
                                     "shows",
                                     read.error().text(path)));
    return;
  }
  checkTourText(path, text, report);
}

}  // namespace tools
