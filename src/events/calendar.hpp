#pragma once
// The shows of a tour as an iCalendar file (RFC 5545), for calendar programs:
// one all-day event per show, with the show's Slug as the stable part of its UID.
// Pure functions: safe for concurrent use.
#include <span>
#include <string>
#include <string_view>

#include "base/time_format.hpp"
#include "events/event.hpp"

namespace events {

// What the calendar says of every show beyond the tour file's fields.
struct CalendarNames {
  std::string_view artist;   // "Mirel Dassveld"; may be empty
  std::string_view tour;     // "Sola Mira!"; may be empty
  std::string_view uidHost;  // follows the "@" of every UID: the site's host name
};

// A VCALENDAR with one VEVENT per show in `shows`, in that order. `stamp` is the
// DTSTAMP of every event: when the tour file last changed, so that the same file
// gives the same bytes. Lines end in CRLF and are folded at 75 octets.
std::string writeCalendar(std::span<const Event* const> shows, const CalendarNames& names,
                          base::TimePoint stamp);

// `text` as an iCalendar TEXT value: "\" ";" "," escaped, every line break as
// "\n", other control bytes left out.
void appendCalendarText(std::string_view text, std::string& out);

// Appends the content line "name:value" with CRLF, folded so that no line is
// longer than 75 octets and no UTF-8 sequence is split.
void appendContentLine(std::string_view name, std::string_view value, std::string& out);

}  // namespace events
