/*
 * Collects the findings of the checks and turns them into the lines a user reads. The report keeps
 * findings in the order they were added, each with a severity, file, line and text. Five
 * severities print as three words, so the closing summary is where a finding that stops the server
 * is told apart from one that breaks a page. The decoding helper adds its own warning to the same
 * report.
 */
#include "tools/internal/finding.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/text_decoding.hpp"

namespace tools {
namespace {

const char* severityWord(Severity severity) {
  switch (severity) {
    case Severity::kStop:
    case Severity::kProblem:
      return "problem";
    case Severity::kLeftOut:
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  // Reached only by a value outside the enumerators; it then reads as the gravest word.
  return "problem";
}

// Adds a plain "s" unless the count is 1: "0 notes", "1 note", "2 notes".
std::string counted(std::size_t count, const char* word) {
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

}  // namespace

void Report::stop(std::string file, std::string text, std::size_t line) {
  findings_.push_back({Severity::kStop, std::move(file), line, std::move(text)});
}

void Report::problem(std::string file, std::string text, std::size_t line) {
  findings_.push_back({Severity::kProblem, std::move(file), line, std::move(text)});
}

void Report::leftOut(std::string file, std::string text, std::size_t line) {
  findings_.push_back({Severity::kLeftOut, std::move(file), line, std::move(text)});
}

void Report::warning(std::string file, std::string text, std::size_t line) {
  findings_.push_back({Severity::kWarning, std::move(file), line, std::move(text)});
}

void Report::note(std::string file, std::string text, std::size_t line) {
  findings_.push_back({Severity::kNote, std::move(file), line, std::move(text)});
}

// Walks the whole list on each call, so the result follows findings added since.
std::size_t Report::count(Severity severity) const {
  return static_cast<std::size_t>(std::count_if(
      findings_.begin(), findings_.end(), [&](const Finding& f) { return f.severity == severity; }));
}

std::string decodedAsTheSiteReads(const std::string& path, std::string_view bytes, Report& report) {
  base::DecodedText decoded = base::decodeEditedText(bytes);
  if (decoded.fromWindows1252) {
    report.warning(path, "not UTF-8; read as Windows-1252 (Latin-1): save it as UTF-8 so that every "
                         "editor reads it alike");
  }
  // The move is needed: a member of a local object is otherwise copied on return.
  return std::move(decoded.text);
}

std::string findingLine(const Finding& finding) {
  std::string place = finding.line > 0 ? fmt::format("{}:{}", finding.file, finding.line) : finding.file;
  return fmt::format("{}: {}: {}", place, severityWord(finding.severity), finding.text);
}

// The worst outcome decides the ending. One stop, two left out and one plain warning give "1
// problem, 3 warnings, 0 notes: the server would not start".
std::string summaryLine(const Report& report) {
  const std::size_t stops = report.count(Severity::kStop);
  const std::size_t failures = report.count(Severity::kProblem);
  const std::size_t leftOut = report.count(Severity::kLeftOut);
  std::string line = fmt::format("{}, {}, {}: ", counted(stops + failures, "problem"),
                                 counted(leftOut + report.count(Severity::kWarning), "warning"),
                                 counted(report.count(Severity::kNote), "note"));
  // Left-out content is not mentioned here, since a server that does not start shows nothing.
  if (stops > 0) return line + "the server would not start";
  if (failures > 0) {
    line += "the server would start, but a page, mail or payment would fail";
    // The number in brackets covers left-out findings alone, so it can be lower than the warnings
    // counted at the start of the line.
    return leftOut > 0 ? line + fmt::format(", and content would be left out ({})", counted(leftOut, "warning"))
                       : line;
  }
  line += "the server would start and serve every page";
  return leftOut > 0 ? line + fmt::format(" but would leave content out ({})", counted(leftOut, "warning")) : line;
}

}  // namespace tools
