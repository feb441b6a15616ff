/*
 * Appends each log line to one string and returns copies of it, both under the same mutex, so
 * threads may log while a test reads.
 */
#include "support/log_capture.hpp"

namespace testsupport {

LogCapture::LogCapture()
    : installed_([this](std::string_view line) {
        std::lock_guard lock(mutex_);
        text_ += line;
      }) {}

std::string LogCapture::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

}  // namespace testsupport
