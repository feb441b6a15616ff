#pragma once
// An HTTP/1.1 client over a UNIX stream socket for tests. Every wait is bounded.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpAnswer {
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // in order received
  std::string body;
  std::string raw;  // the answer's bytes exactly as received

  // The first header of that name (any letter case).
  std::optional<std::string> header(std::string_view name) const;
  // `raw` with the value of the Date header replaced by "<date>".
  std::string rawWithoutDate() const;
};

class HttpClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultWait{10000};

  // Connects to the socket at `path`; aborts the test program when it cannot.
  explicit HttpClient(const std::string& path);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends bytes as they are. False when the connection is gone.
  bool sendRaw(std::string_view bytes);
  // Sends a request with Host and Content-Length (when there is a body) added.
  bool send(std::string_view method, std::string_view target,
            const std::vector<std::pair<std::string, std::string>>& headers = {}, std::string_view body = {});
  // Reads one answer; a HEAD answer has no body whatever its Content-Length.
  // nullopt when the connection closed (or the wait ran out) before a whole answer.
  std::optional<HttpAnswer> readAnswer(bool toHead = false, std::chrono::milliseconds wait = kDefaultWait);
  // send() then readAnswer().
  std::optional<HttpAnswer> request(std::string_view method, std::string_view target,
                                    const std::vector<std::pair<std::string, std::string>>& headers = {},
                                    std::string_view body = {});
  // True when the server closes the connection within `wait`; `received` gets
  // whatever bytes came before the close.
  bool waitForClose(std::string* received = nullptr, std::chrono::milliseconds wait = kDefaultWait);

 private:
  // Reads more bytes into buffer_; false on close, failure or time-out.
  bool fill(std::chrono::steady_clock::time_point deadline);
  // Reads what is there into buffer_: some bytes, the peer's close (or a failure),
  // or nothing before the deadline.
  enum class Read { kData, kClosed, kTimedOut };
  Read readSome(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
};

}  // namespace testsupport
