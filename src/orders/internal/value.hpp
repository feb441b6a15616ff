#pragma once
// A value bound to a "?" of a statement, and how it shows in the statement log.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/uuid.hpp"
#include "orders/date_time.hpp"

namespace orders {

struct Null {
  friend bool operator==(Null, Null) = default;
};

// Bound to SQLite as: NULL, integer, text, the date-time's stored text, the order
// id's 36-character text.
using Value = std::variant<Null, std::int64_t, std::string, DateTime, base::Uuid>;
using Values = std::vector<Value>;

Value toValue(std::uint64_t v);
Value toValue(std::int64_t v);
Value toValue(const std::optional<std::int64_t>& v);
Value toValue(const std::string& v);
Value toValue(std::string_view v);
Value toValue(const DateTime& v);
Value toValue(const std::optional<DateTime>& v);
Value toValue(const base::Uuid& v);

// A key counts as absent when it is 0 or the nil order id.
bool isZeroKey(const Value& key);

// The log form: text and date-times (local "YYYY-MM-DD HH:MM:SS") and order ids in
// single quotes, NULL, bare numbers. Text may come from any visitor, so it goes
// through base::loggable: it can neither end the entry nor steer a terminal.
std::string logForm(const Value& value);

// The statement with each "?" replaced by the log form of the next value.
std::string withValues(std::string_view sql, const Values& values);

}  // namespace orders
