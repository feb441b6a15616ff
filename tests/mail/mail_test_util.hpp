#pragma once
// Helpers shared by the mail tests: a fixed clock, a local zone, decoders.
#include "base/time_format.hpp"

#include <string>
#include <string_view>

namespace mailtest {

class FixedClock final : public base::Clock {
 public:
  explicit FixedClock(base::TimePoint t) : t_(t) {}
  base::TimePoint now() const override { return t_; }

 private:
  base::TimePoint t_;
};

// 2022-04-05 12:03:09 UTC: 14:03:09 +0200 in Central European Summer Time.
base::TimePoint aprilFifth2022();

// Sets the process zone to Central European Time with summer time (a POSIX rule, so
// no zone database is needed).
void useCentralEuropeanTime();

// Undoes quoted-printable: drops soft breaks, turns =XX into bytes.
std::string decodeQuotedPrintable(std::string_view encoded);

// Decodes one "=?UTF-8?q?...?=" word; "" with `ok` false when it is not one.
std::string decodeQWord(std::string_view word, bool& ok);

// Undoes header folding: CR LF followed by a blank loses the CR LF.
std::string unfold(std::string_view header);

}  // namespace mailtest
