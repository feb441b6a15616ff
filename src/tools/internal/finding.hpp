#pragma once
// What mirel-check finds in an application root, and the lines it prints for it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Printed as "problem" (the first two, exit status 1), "warning" (the next two)
// or "note"; the summary line counts each kind on its own.
enum class Severity {
  kStop,     // the server would not start
  kProblem,  // the server would start, but a page, mail or payment would fail
  kLeftOut,  // the server serves on, leaving out content (a song, an album, a show)
  kWarning,  // the server passes it over silently, but the site does not show what was meant
  kNote,     // the server handles it by itself at start (a missing database file or table)
};

struct Finding {
  Severity severity = Severity::kProblem;
  std::string file;      // the file or folder concerned, as joined onto the root
  std::size_t line = 0;  // 1-based; 0 when the finding has no line
  std::string text;      // a plain description
};

// The findings of one check run, in the order found. Not for concurrent use.
class Report {
 public:
  void stop(std::string file, std::string text, std::size_t line = 0);
  void problem(std::string file, std::string text, std::size_t line = 0);
  void leftOut(std::string file, std::string text, std::size_t line = 0);
  void warning(std::string file, std::string text, std::size_t line = 0);
  void note(std::string file, std::string text, std::size_t line = 0);

  const std::vector<Finding>& findings() const { return findings_; }
  std::size_t count(Severity severity) const;
  // True when the server would start and no page, mail or payment would fail;
  // content may still be left out.
  bool serverWouldRun() const { return count(Severity::kStop) + count(Severity::kProblem) == 0; }

 private:
  std::vector<Finding> findings_;
};

// The text of a hand-edited file (lyrics, info.json, the tour file) decoded as
// the server decodes it, with a warning against `path` when it was not UTF-8:
// the site shows it right, but other editors may not.
std::string decodedAsTheSiteReads(const std::string& path, std::string_view bytes, Report& report);

// "FILE:LINE: problem: TEXT" (":LINE" only when there is a line), the form
// compilers use, so that editors can jump to the place.
std::string findingLine(const Finding& finding);

// One line: the counts and what they mean for the server: whether it would
// start, whether a page, mail or payment would fail, whether content would be
// left out.
std::string summaryLine(const Report& report);

}  // namespace tools
