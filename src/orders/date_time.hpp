#pragma once
// The store's date-time: an instant together with the UTC offset of the zone it
// was read in, so that it shows as the local clock showed it.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/time_format.hpp"

namespace orders {

class DateTime {
 public:
  // The zero date-time: "no time set". Inserts replace it with the current time.
  DateTime() = default;
  DateTime(base::TimePoint instant, std::chrono::seconds utcOffset);

  // The instant with the host's local UTC offset at that instant.
  static DateTime local(base::TimePoint instant);

  bool isZero() const { return !set_; }
  base::TimePoint instant() const { return instant_; }
  std::chrono::seconds utcOffset() const { return offset_; }

  // Stored form: UTC with nine fraction digits, "2026-12-20 04:20:23.123456789+00:00",
  // so that text order is time order. The zero value is "0001-01-01 00:00:00.000000000+00:00".
  std::string storedText() const;
  // Reads "YYYY-MM-DD[ T]HH:MM[:SS[.fraction]][Z|+HH:MM|-HH:MM|+HHMM]" or "YYYY-MM-DD"
  // (no zone means UTC). The result carries the local offset. nullopt when malformed
  // or outside the representable years.
  static std::optional<DateTime> parseStored(std::string_view text);

  // "YYYY-MM-DD HH:MM:SS" in its own zone; "0000-00-00 00:00:00" for the zero value.
  std::string logText() const;
  // "2026-12-20 05:20:23 +0100" in its own zone; empty for the zero value.
  std::string displayText() const;

  // Equal when both are zero, or both name the same instant with the same offset.
  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  bool set_ = false;
  base::TimePoint instant_{};
  std::chrono::seconds offset_{};
};

}  // namespace orders
