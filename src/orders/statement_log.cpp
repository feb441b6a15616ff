/*
 * Formats statements and errors as coloured entries and hands them to a sink. Every entry starts
 * with the call site and the local time, and the text is complete before the lock is taken, so
 * only the sink call is serialized. Without a sink nothing is formatted at all.
 */
#include "orders/internal/statement_log.hpp"

#include <fmt/format.h>

namespace orders {
namespace {

constexpr char kReset[] = "\033[0m";
constexpr char kLocationColour[] = "\033[35m";
constexpr char kTimeColour[] = "\033[33m";
constexpr char kDurationColour[] = "\033[36;1m";
constexpr char kRowsColour[] = "\033[36;31m";
constexpr char kErrorColour[] = "\033[31;1m";

// This file's path below the project folder; what precedes it is the project folder.
constexpr std::string_view kThisFile = "src/orders/statement_log.cpp";

// Compiled as "/work/app/src/orders/statement_log.cpp", this gives "/work/app/", which sourceText
// cuts off other files' paths. If the path ends differently the result is empty and paths are
// logged in full. The view stays valid because __FILE__ is a string literal.
std::string_view projectFolder() {
  std::string_view self = __FILE__;
  if (self.size() < kThisFile.size() || !self.ends_with(kThisFile)) return {};
  return self.substr(0, self.size() - kThisFile.size());
}

std::string localSecond(base::TimePoint now) { return DateTime::local(now).logText(); }

std::string prefix(const std::source_location& where, base::TimePoint now) {
  return fmt::format("\r\n{}({}){} {}[{}]{} ", kLocationColour, sourceText(where), kReset,
                     kTimeColour, localSecond(now), kReset);
}

}  // namespace

std::string sourceText(const std::source_location& where) {
  std::string_view file = where.file_name();
  std::string_view root = projectFolder();
  if (!root.empty() && file.starts_with(root)) file.remove_prefix(root.size());
  return fmt::format("{}:{}", file, where.line());
}

StatementLog::StatementLog(LogSink sink, const base::Clock& clock)
    : sink_(std::move(sink)), clock_(clock) {}

void StatementLog::statement(const std::source_location& where, std::chrono::nanoseconds took,
                             std::string_view sql, const Values& values, std::int64_t rows) {
  if (!sink_) return;
  // A duration of 1,500,000 ns is shown as 1.50ms. The time in the prefix is that of logging,
  // after the statement has ended.
  double ms = std::chrono::duration<double, std::milli>(took).count();
  write(fmt::format("{}{}[{:.2f}ms]{} {} {}[{} rows affected or returned]{}\n",
                    prefix(where, clock_.now()), kDurationColour, ms, kReset,
                    withValues(sql, values), kRowsColour, rows, kReset));
}

void StatementLog::error(const std::source_location& where, std::string_view message) {
  if (!sink_) return;
  write(fmt::format("{}{}{}{}\n", prefix(where, clock_.now()), kErrorColour, message, kReset));
}

void StatementLog::write(const std::string& entry) {
  // Keeps entries of concurrent sessions from mixing; a slow sink holds up the other writers.
  std::lock_guard lock(writing_);
  sink_(entry);
}

}  // namespace orders
