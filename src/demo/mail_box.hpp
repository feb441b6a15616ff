#pragma once
// The mails the catcher has taken in, oldest first.
// Thread-safety: every member may be called from any thread at any time.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

struct CaughtMail {
  std::string receivedAt;
  std::string mailFrom;
  std::vector<std::string> recipients;
  std::string data;  // the message as sent, dots un-stuffed, CR LF line ends
};

class MailBox {
 public:
  // The catcher forgets the oldest beyond it.
  static constexpr std::size_t kMaxKeptMails = 500;

  void add(CaughtMail mail);
  // A copy of every kept mail, oldest first.
  std::vector<CaughtMail> all() const;

  // While refusing, the catcher turns every recipient down as a mail server that
  // is out of order does, so that the site's later attempts can be watched.
  void setRefusing(bool refusing) { refusing_ = refusing; }
  bool refusing() const { return refusing_; }

 private:
  mutable std::mutex mutex_;
  std::vector<CaughtMail> mails_;
  std::atomic<bool> refusing_{false};
};

}  // namespace demo
