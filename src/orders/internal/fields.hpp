#pragma once
// Reading one result column into a record field. NULL leaves a number 0, an optional number absent, a text
// empty, a date-time zero, an optional date-time absent and an order id nil.
// Returns an error for a date-time or order id text that cannot be read.
#include <SQLiteCpp/Column.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/uuid.hpp"
#include "orders/date_time.hpp"
#include "orders/internal/error.hpp"

namespace orders {

Status readField(const SQLite::Column& column, std::uint64_t& out);
Status readField(const SQLite::Column& column, std::int64_t& out);
Status readField(const SQLite::Column& column, std::optional<std::int64_t>& out);
Status readField(const SQLite::Column& column, std::string& out);
Status readField(const SQLite::Column& column, DateTime& out);
Status readField(const SQLite::Column& column, std::optional<DateTime>& out);
Status readField(const SQLite::Column& column, base::Uuid& out);

}  // namespace orders
