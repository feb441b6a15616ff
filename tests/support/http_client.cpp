/*
 * Sends requests over a UNIX socket and cuts the answers out of the byte stream. Received bytes
 * collect in buffer_, and readAnswer() removes exactly one answer from the front, so bytes of a
 * following answer wait for the next call. All reading goes through readSome(), which polls
 * against a fixed deadline, so a slow trickle of bytes cannot stretch a wait. Failing to connect
 * aborts, while later failures are returned to the test.
 */
#include "support/http_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, independent of the locale; 'A' (65) becomes 'a' (97).
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Parses the status line and headers of `head` (without the blank line).
bool parseHead(std::string_view head, HttpAnswer& answer) {
  // Stays npos when there are no headers; the status line is then the whole head and the loop
  // below does not run.
  std::size_t eol = head.find("\r\n");
  std::string_view statusLine = head.substr(0, eol);
  // "HTTP/1.1 200" is 12 bytes: the code is at offset 9, and a reason, if there is one, at 13.
  if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12) return false;
  answer.status = std::atoi(std::string(statusLine.substr(9, 3)).c_str());
  answer.reason = std::string(statusLine.size() > 13 ? statusLine.substr(13) : std::string_view{});
  // `eol` is the end of the line just handled, so each round first steps over it and then takes
  // the next. The last line has no line end and finishes the loop.
  while (eol != std::string_view::npos) {
    head.remove_prefix(eol + 2);
    eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    std::size_t colon = line.find(':');
    // A header line without a colon makes the whole answer unreadable.
    if (colon == std::string_view::npos) return false;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    answer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return true;
}

}  // namespace

std::optional<std::string> HttpAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

std::string HttpAnswer::rawWithoutDate() const {
  std::string out = raw;
  // Starting the match at the line break keeps it from hitting a name that merely ends in Date.
  // The match is 8 bytes long, so the value begins at pos + 8.
  std::size_t pos = out.find("\r\nDate: ");
  if (pos == std::string::npos) return out;
  // Searches from pos + 2 to pass the line break that the match itself starts with.
  std::size_t end = out.find("\r\n", pos + 2);
  out.replace(pos + 8, end - pos - 8, "<date>");
  return out;
}

HttpClient::HttpClient(const std::string& path) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero byte, so one that exactly fills sun_path is
  // refused too.
  if (fd_ < 0 || path.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "HttpClient: cannot create a socket for %s\n", path.c_str());
    std::abort();
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "HttpClient: cannot connect to %s: %s\n", path.c_str(), std::strerror(errno));
    std::abort();
  }
}

HttpClient::~HttpClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool HttpClient::sendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
    // connection an error here, where SIGPIPE would end the test program.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool HttpClient::send(std::string_view method, std::string_view target,
                      const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  // A POST without a body still states a length of 0, so the server need not guess whether one
  // follows.
  if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n";
  text += body;
  return sendRaw(text);
}

HttpClient::Read HttpClient::readSome(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out anew each round, so an interrupted poll does not restart the wait. Less than a
    // millisecond left rounds down to 0 and counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Read::kTimedOut;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Read::kTimedOut;
    char chunk[16384];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the peer's orderly close; errors such as a reset are treated the same.
    if (n <= 0) return Read::kClosed;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return Read::kData;
  }
}

bool HttpClient::fill(std::chrono::steady_clock::time_point deadline) {
  return readSome(deadline) == Read::kData;
}

std::optional<HttpAnswer> HttpClient::readAnswer(bool toHead, std::chrono::milliseconds wait) {
  // One deadline covers head and body together.
  auto deadline = std::chrono::steady_clock::now() + wait;
  std::size_t headEnd;
  // Looks in the buffer before reading, since the head may have arrived along with the previous
  // answer.
  while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(deadline)) return std::nullopt;
  }
  HttpAnswer answer;
  if (!parseHead(std::string_view(buffer_).substr(0, headEnd), answer)) return std::nullopt;
  std::size_t length = 0;
  // A HEAD answer may state the length a GET would have had; waiting for those bytes would only
  // run out the time. Without the header the body counts as empty.
  if (auto value = answer.header("Content-Length"); value && !toHead) length = std::stoul(*value);
  // The 4 is the blank line's "\r\n\r\n", which headEnd points to. On a time-out the partial
  // answer stays in buffer_.
  std::size_t total = headEnd + 4 + length;
  while (buffer_.size() < total) {
    if (!fill(deadline)) return std::nullopt;
  }
  answer.raw = buffer_.substr(0, total);
  answer.body = buffer_.substr(headEnd + 4, length);
  buffer_.erase(0, total);
  return answer;
}

std::optional<HttpAnswer> HttpClient::request(std::string_view method, std::string_view target,
                                              const std::vector<std::pair<std::string, std::string>>& headers,
                                              std::string_view body) {
  if (!send(method, target, headers, body)) return std::nullopt;
  return readAnswer(method == "HEAD");
}

bool HttpClient::waitForClose(std::string* received, std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  Read read;
  // Data alone does not end the wait; only a close or the deadline does.
  while ((read = readSome(deadline)) == Read::kData) {
  }
  if (read == Read::kTimedOut) return false;
  // Includes bytes left in buffer_ by earlier reads, not just those that came during this call.
  if (received != nullptr) *received = buffer_;
  return true;
}

}  // namespace testsupport
