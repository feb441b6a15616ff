#pragma once
// The process's log lines kept in memory while a LogCapture lives, in place of
// standard error: what a test reads to see what the code under test logged.
// Each test runs in a process of its own, so no other test's lines show up.
#include <mutex>
#include <string>

#include "base/output.hpp"

namespace testsupport {

class LogCapture {
 public:
  LogCapture();

  // Every line logged so far, in order, each with its time prefix and line feed.
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
  // Last, so that it is put back before the text it fills goes away.
  base::ScopedLogSink installed_;
};

}  // namespace testsupport
