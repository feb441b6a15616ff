#include "events/calendar.hpp"

#include <fmt/format.h>

#include <chrono>

namespace events {
namespace {

using namespace std::chrono;

constexpr std::size_t kMaxLineOctets = 75;  // RFC 5545 3.1, without the CRLF
constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kUtf8Prefix = "\xEF\xBB\xBF";

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Where a line of at most `room` octets taken from the start of `rest` ends,
// backed off so that it does not cut a UTF-8 sequence in two.
std::size_t foldPoint(std::string_view rest, std::size_t room) {
  if (rest.size() <= room) return rest.size();
  std::size_t cut = room;
  while (cut > 1 && isContinuationByte(static_cast<unsigned char>(rest[cut]))) --cut;
  return cut;
}

// DATE form: 20351004.
std::string dateValue(sys_days day) {
  const year_month_day date{day};
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

// UTC DATE-TIME form: 20351004T093000Z.
std::string utcStamp(base::TimePoint stamp) {
  const sys_seconds whole = floor<seconds>(stamp);
  const sys_days day = floor<days>(whole);
  const hh_mm_ss time{whole - day};
  return fmt::format("{}T{:02}{:02}{:02}Z", dateValue(day), time.hours().count(), time.minutes().count(),
                     time.seconds().count());
}

// The ticket link as a URI value, or "" when it is no web address. Bytes a
// URI may not hold are percent-encoded, so the value can break no line.
std::string ticketUri(std::string_view link) {
  if (!link.starts_with("https://") && !link.starts_with("http://")) return {};
  std::string uri;
  for (char ch : link) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos) {
      uri += fmt::format("%{:02X}", c);
    } else {
      uri += ch;
    }
  }
  return uri;
}

std::string summaryOf(const Event& show, const CalendarNames& names) {
  std::string summary;
  if (!names.artist.empty() && !names.tour.empty()) {
    summary = fmt::format("{}: {}", names.artist, names.tour);
  } else {
    summary = names.artist.empty() ? names.tour : names.artist;
  }
  if (!show.City.empty()) summary += summary.empty() ? show.City : fmt::format(" in {}", show.City);
  if (show.Flags.Soldout) summary += " (uitverkocht)";
  return summary;
}

std::string locationOf(const Event& show) {
  if (show.Venue.empty() || show.City.empty()) return show.Venue + show.City;
  return fmt::format("{}, {}", show.Venue, show.City);
}

// The marks in the words the home page shows them with, then the ticket link.
std::string descriptionOf(const Event& show, std::string_view uri) {
  const struct {
    bool set;
    std::string_view word;
  } marks[] = {
      {show.Flags.Premiere, "Première"}, {show.Flags.Tryout, "Try-out"}, {show.Flags.Preview, "Preview"},
      {show.Flags.XL, "XL"},             {show.Flags.Solo, "Solo"},      {show.Flags.Duo, "Duo"},
      {show.Flags.Soldout, "Uitverkocht"},
  };
  std::string description;
  for (const auto& mark : marks) {
    if (!mark.set) continue;
    if (!description.empty()) description += ", ";
    description += mark.word;
  }
  if (!uri.empty() && !show.Flags.Soldout) {
    if (!description.empty()) description += '\n';
    description += fmt::format("Kaarten: {}", uri);
  }
  return description;
}

void appendTextLine(std::string_view name, std::string_view text, std::string& out) {
  std::string value;
  appendCalendarText(text, value);
  appendContentLine(name, value, out);
}

void appendEvent(const Event& show, const CalendarNames& names, const std::string& stamp, std::string& out) {
  const sys_days day = floor<days>(show.Date.instant());
  const std::string uri = ticketUri(show.Link);
  appendContentLine("BEGIN", "VEVENT", out);
  appendTextLine("UID", fmt::format("{}@{}", show.Slug, names.uidHost), out);
  appendContentLine("DTSTAMP", stamp, out);
  appendContentLine("DTSTART;VALUE=DATE", dateValue(day), out);
  // The day after the last, which a date of the year 9999 does not have: an
  // event without an end lasts its one day all the same.
  if (day < sys_days{year{9999} / December / 31}) {
    appendContentLine("DTEND;VALUE=DATE", dateValue(day + days{1}), out);
  }
  appendTextLine("SUMMARY", summaryOf(show, names), out);
  if (const std::string location = locationOf(show); !location.empty()) appendTextLine("LOCATION", location, out);
  if (const std::string description = descriptionOf(show, uri); !description.empty()) {
    appendTextLine("DESCRIPTION", description, out);
  }
  if (!uri.empty()) appendContentLine("URL", uri, out);
  appendContentLine("STATUS", "CONFIRMED", out);
  appendContentLine("TRANSP", "TRANSPARENT", out);
  appendContentLine("END", "VEVENT", out);
}

}  // namespace

void appendCalendarText(std::string_view text, std::string& out) {
  if (text.starts_with(kUtf8Prefix)) text.remove_prefix(kUtf8Prefix.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\;"; break;
      case ',': out += "\\,"; break;
      case '\r':
        // CRLF is one line break; a lone CR counts as one too.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n': out += "\\n"; break;
      default:
        // TEXT holds no control characters but the tab.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) break;
        out += c;
    }
  }
}

void appendContentLine(std::string_view name, std::string_view value, std::string& out) {
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append(":").append(value);
  std::string_view rest = line;
  std::size_t room = kMaxLineOctets;
  while (true) {
    const std::size_t cut = foldPoint(rest, room);
    out.append(rest.substr(0, cut)).append(kCrlf);
    rest.remove_prefix(cut);
    if (rest.empty()) return;
    // A folded line goes on after a CRLF and one blank, which counts to its length.
    out += ' ';
    room = kMaxLineOctets - 1;
  }
}

std::string writeCalendar(std::span<const Event* const> shows, const CalendarNames& names,
                          base::TimePoint stamp) {
  std::string out;
  appendContentLine("BEGIN", "VCALENDAR", out);
  appendContentLine("VERSION", "2.0", out);
  std::string product;
  appendCalendarText(names.artist.empty() ? std::string("-//Speellijst//NL")
                                          : fmt::format("-//{}//Speellijst//NL", names.artist),
                     product);
  appendContentLine("PRODID", product, out);
  appendContentLine("CALSCALE", "GREGORIAN", out);
  appendContentLine("METHOD", "PUBLISH", out);
  const std::string calendarName =
      names.artist.empty() || names.tour.empty() ? fmt::format("{}{}", names.artist, names.tour)
                                                 : fmt::format("{}: {}", names.artist, names.tour);
  if (!calendarName.empty()) appendTextLine("X-WR-CALNAME", calendarName, out);
  const std::string stampText = utcStamp(stamp);
  for (const Event* show : shows) appendEvent(*show, names, stampText, out);
  appendContentLine("END", "VCALENDAR", out);
  return out;
}

}  // namespace events
