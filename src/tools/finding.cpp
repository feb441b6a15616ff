/*
 * Collects the findings of the checks and turns them into output lines. Report keeps findings in
 * the order they were added, so the order of the checks is the order of the output. The line
 * functions only format: the verdict in the summary comes from the report itself, not from the
 * counts printed before it.
 */
#include "tools/internal/finding.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tools {
namespace {

const char* severityWord(Severity severity) {
  switch (severity) {
    case Severity::kProblem:
      return "problem";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  // Reached only for a value outside the enumerators, which then reads as the gravest severity.
  return "problem";
}

std::string counted(std::size_t count, const char* word) {
  // Only a count of 1 drops the s: "0 problems", "1 warning", "2 notes".
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

}  // namespace

void Report::problem(std::string file, std::string text, std::size_t line) {
  findings_.push_back({Severity::kProblem, std::move(file), line, std::move(text)});
}

void Report::warning(std::string file, std::string text, std::size_t line) {
  findings_.push_back({Severity::kWarning, std::move(file), line, std::move(text)});
}

void Report::note(std::string file, std::string text, std::size_t line) {
  findings_.push_back({Severity::kNote, std::move(file), line, std::move(text)});
}

// Counted anew from the list on each call, so there is no separate tally to keep in step.
std::size_t Report::count(Severity severity) const {
  return static_cast<std::size_t>(std::count_if(
      findings_.begin(), findings_.end(), [&](const Finding& f) { return f.severity == severity; }));
}

std::string findingLine(const Finding& finding) {
  std::string place = finding.line > 0 ? fmt::format("{}:{}", finding.file, finding.line) : finding.file;
  return fmt::format("{}: {}: {}", place, severityWord(finding.severity), finding.text);
}

std::string summaryLine(const Report& report) {
  std::string counts = fmt::format("{}, {}, {}", counted(report.count(Severity::kProblem), "problem"),
                                   counted(report.count(Severity::kWarning), "warning"),
                                   counted(report.count(Severity::kNote), "note"));
  return counts + (report.serverWouldRun() ? ": the server would start and serve every page"
                                           : ": the server would not start or not serve every page");
}

}  // namespace tools
