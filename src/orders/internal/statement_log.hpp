#pragma once
// The store's statement log: one entry per executed statement and per error,
// each handed to the sink whole, one entry at a time. Safe for concurrent use.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/time_format.hpp"
#include "orders/internal/value.hpp"

namespace orders {

// Receives one whole entry per call, never two calls at once, as the process's
// log sink receives its lines.
using LogSink = base::LogSink;

class StatementLog {
 public:
  // An empty sink drops every entry (benchmarks). `clock` must outlive the log.
  StatementLog(LogSink sink, const base::Clock& clock);

  void statement(const std::source_location& where, std::chrono::nanoseconds took,
                 std::string_view sql, const Values& values, std::int64_t rows);
  void error(const std::source_location& where, std::string_view message);

 private:
  void write(const std::string& entry);

  LogSink sink_;
  const base::Clock& clock_;
  std::mutex writing_;
};

// "file:line" of the call site, the file relative to the project folder when it lies in it.
std::string sourceText(const std::source_location& where);

}  // namespace orders
