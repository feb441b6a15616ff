/*
 * Checks how a Report's findings turn into the summary sentence, the serverWouldRun verdict and
 * the printed lines. Findings are added through five methods, but the output knows only three
 * severities: stop and problem both print as problem, leftOut and warning both as warning, and
 * note stays note. The finer kind shows only in the wording of the summary and in the verdict.
 */
#include "tools/internal/finding.hpp"

#include <gtest/gtest.h>

namespace {

// The summary says what would happen, and only a stop or a failing page,
// mail or payment makes the check fail.
TEST(Report, SummarySaysWhatWouldHappenAndWhetherTheServerWouldRun) {
  struct Case {
    int stops, problems, leftOut, warnings;
    const char* summary;
    bool wouldRun;
  };
  // Content left out is counted among the warnings and then once more in brackets: 2 left out and
  // 1 plain warning give "3 warnings" and "(2 warnings)". In the last row a stop and a problem add
  // up to 2 problems, and the stop decides the wording.
  const Case cases[] = {
      {0, 0, 0, 0, "0 problems, 0 warnings, 0 notes: the server would start and serve every page", true},
      {0, 0, 0, 2, "0 problems, 2 warnings, 0 notes: the server would start and serve every page", true},
      {0, 0, 2, 1,
       "0 problems, 3 warnings, 0 notes: the server would start and serve every page but would leave "
       "content out (2 warnings)",
       true},
      {0, 1, 0, 0, "1 problem, 0 warnings, 0 notes: the server would start, but a page, mail or payment would fail",
       false},
      {0, 1, 1, 0,
       "1 problem, 1 warning, 0 notes: the server would start, but a page, mail or payment would fail, and "
       "content would be left out (1 warning)",
       false},
      {1, 1, 1, 0, "2 problems, 1 warning, 0 notes: the server would not start", false},
  };
  for (const Case& c : cases) {
    tools::Report report;
    for (int i = 0; i < c.stops; ++i) report.stop("f", "t");
    for (int i = 0; i < c.problems; ++i) report.problem("f", "t");
    for (int i = 0; i < c.leftOut; ++i) report.leftOut("f", "t");
    for (int i = 0; i < c.warnings; ++i) report.warning("f", "t");
    EXPECT_EQ(tools::summaryLine(report), c.summary);
    EXPECT_EQ(report.serverWouldRun(), c.wouldRun) << c.summary;
  }
}

TEST(Report, FindingLinesNameTheSeverityAsPrinted) {
  tools::Report report;
  // The third argument is a line number; without it the printed line has no number after the file
  // name.
  report.stop("a", "s", 3);
  report.problem("b", "p");
  report.leftOut("c", "l", 7);
  report.warning("d", "w");
  report.note("e", "n");
  std::vector<std::string> lines;
  for (const tools::Finding& f : report.findings()) lines.push_back(tools::findingLine(f));
  EXPECT_EQ(lines, (std::vector<std::string>{"a:3: problem: s", "b: problem: p", "c:7: warning: l", "d: warning: w",
                                             "e: note: n"}));
}

}  // namespace
