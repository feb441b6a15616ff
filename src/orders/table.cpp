/*
 * Turns SQLite result columns into record fields, one overload for each field type. NULL is
 * settled first where it needs a result of its own, and text that cannot be parsed comes back as
 * an error naming the column, with the field left untouched.
 */
#include "orders/table.hpp"

#include <fmt/format.h>

#include <cstring>

namespace orders {

Status readField(const SQLite::Column& column, std::uint64_t& out) {
  // Reverses the cast in toValue, so a key survives the round trip; getInt64 gives 0 for NULL.
  out = static_cast<std::uint64_t>(column.getInt64());
  return {};
}

Status readField(const SQLite::Column& column, std::int64_t& out) {
  out = column.getInt64();
  return {};
}

Status readField(const SQLite::Column& column, std::optional<std::int64_t>& out) {
  out = column.isNull() ? std::nullopt : std::optional<std::int64_t>(column.getInt64());
  return {};
}

Status readField(const SQLite::Column& column, std::string& out) {
  out = column.isNull() ? std::string() : column.getString();
  return {};
}

Status readField(const SQLite::Column& column, DateTime& out) {
  if (column.isNull()) {
    out = DateTime();
    return {};
  }
  if (column.isInteger()) {  // seconds since 1970, as SQLite's own unixepoch() gives them
    out = DateTime::local(base::TimePoint(std::chrono::seconds(column.getInt64())));
    return {};
  }
  std::string text = column.getString();
  auto parsed = DateTime::parseStored(text);
  if (!parsed) return failure(fmt::format("cannot read date-time '{}' of column {}", text,
                                                 column.getName()));
  out = *parsed;
  return {};
}

Status readField(const SQLite::Column& column, std::optional<DateTime>& out) {
  if (column.isNull()) {
    out.reset();
    return {};
  }
  // NULL is already handled above, since the plain DateTime overload would turn it into a present
  // zero value.
  DateTime value;
  if (Status read = readField(column, value); !read) return read;
  out = value;
  return {};
}

Status readField(const SQLite::Column& column, base::Uuid& out) {
  if (column.isNull() || column.getBytes() == 0) {
    out = base::Uuid();
    return {};
  }
  std::string text = column.getString();
  // Ids are accepted in two forms: a blob of exactly the id's byte length is copied raw, and
  // anything else, a blob of another length included, is parsed as text.
  if (column.isBlob() && text.size() == out.bytes.size()) {
    std::memcpy(out.bytes.data(), text.data(), text.size());
    return {};
  }
  auto parsed = base::Uuid::parse(text);
  if (!parsed) return failure(fmt::format("cannot read order id '{}' of column {}", text,
                                                 column.getName()));
  out = *parsed;
  return {};
}

}  // namespace orders
