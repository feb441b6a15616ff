/*
 * Converts record fields to the Value variant and renders Values as text for the log. withValues
 * walks a statement and puts the logForm of each value where its placeholder stands.
 */
#include "orders/internal/value.hpp"

#include "base/log_value.hpp"

namespace orders {
namespace {

// Merges several lambdas into one callable for std::visit; a Value alternative that no lambda
// accepts fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out += text;
  out += '\'';
  return out;
}

}  // namespace

// SQLite integers are signed 64-bit; keys beyond that range never occur.
Value toValue(std::uint64_t v) { return static_cast<std::int64_t>(v); }
Value toValue(std::int64_t v) { return v; }
// Absent becomes NULL, which readField turns back into absent. Both branches are wrapped in Value
// because a conditional needs one common type.
Value toValue(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(Null{}); }
Value toValue(const std::string& v) { return v; }
Value toValue(std::string_view v) { return std::string(v); }
Value toValue(const DateTime& v) { return v; }
Value toValue(const std::optional<DateTime>& v) { return v ? Value(*v) : Value(Null{}); }
Value toValue(const base::Uuid& v) { return v; }

// A key counts as unset when it is 0, a nil id or NULL; text and date-times never do.
bool isZeroKey(const Value& key) {
  if (auto* number = std::get_if<std::int64_t>(&key)) return *number == 0;
  if (auto* id = std::get_if<base::Uuid>(&key)) return id->isNil();
  return std::holds_alternative<Null>(key);
}

std::string logForm(const Value& value) {
  return std::visit(Overloaded{
                        [](Null) { return std::string("NULL"); },
                        [](std::int64_t v) { return std::to_string(v); },
                        [](const std::string& v) { return quoted(base::loggable(v)); },
                        [](const DateTime& v) { return quoted(v.logText()); },
                        [](const base::Uuid& v) { return quoted(v.text()); },
                    },
                    value);
}

std::string withValues(std::string_view sql, const Values& values) {
  std::string out;
  out.reserve(sql.size() + values.size() * 16);
  std::size_t next = 0;
  for (char c : sql) {
    // Values are used up in order: "a = ? AND b = ?" with the number 5 and the text x gives "a = 5
    // AND b = 'x'". A '?' beyond the last value stays, and one inside a value is not replaced, as
    // only `sql` is scanned.
    if (c == '?' && next < values.size()) {
      out += logForm(values[next++]);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orders
