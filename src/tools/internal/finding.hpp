#pragma once
// What mirel-check finds in an application root, and the lines it prints for it.
#include <cstddef>
#include <string>
#include <vector>

namespace tools {

enum class Severity {
  kProblem,  // the server would not start, a page, mail or payment would fail, or content is left out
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
  void problem(std::string file, std::string text, std::size_t line = 0);
  void warning(std::string file, std::string text, std::size_t line = 0);
  void note(std::string file, std::string text, std::size_t line = 0);

  const std::vector<Finding>& findings() const { return findings_; }
  std::size_t count(Severity severity) const;
  // True when nothing keeps the server from starting and serving every page.
  bool serverWouldRun() const { return count(Severity::kProblem) == 0; }

 private:
  std::vector<Finding> findings_;
};

// "FILE:LINE: problem: TEXT" (":LINE" only when there is a line), the form
// compilers use, so that editors can jump to the place.
std::string findingLine(const Finding& finding);

// One line: the counts and what they mean for the server.
std::string summaryLine(const Report& report);

}  // namespace tools
