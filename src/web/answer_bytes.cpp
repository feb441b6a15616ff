#include "web/answer_bytes.hpp"

#include <fmt/format.h>

#include <ctime>

#include "web/sniff.hpp"
#include "web/status_text.hpp"

namespace web {

std::string_view currentHttpDate() {
  thread_local std::time_t cachedSecond = 0;
  thread_local char text[64] = {};
  std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    cachedSecond = now;
  }
  return text;
}

std::string answerHead(const Response& response, bool keepAlive, bool http10) {
  std::string head;
  head.reserve(256);
  head += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  fmt::format_to(std::back_inserter(head), "{} {}\r\n", response.status, statusText(response.status));
  bool hasType = false;
  for (const auto& [name, value] : response.headers) {
    if (headerNameEquals(name, "Content-Type")) hasType = true;
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  const std::string_view body = response.bytes();
  if (!hasType && !body.empty()) {
    head += "Content-Type: ";
    head += sniffContentType(body);
    head += "\r\n";
  }
  head += "Date: ";
  head += currentHttpDate();
  fmt::format_to(std::back_inserter(head), "\r\nContent-Length: {}\r\n", body.size());
  if (!keepAlive) {
    head += "Connection: close\r\n";
  } else if (http10) {
    head += "Connection: keep-alive\r\n";
  }
  head += "\r\n";
  return head;
}

std::string serverOwnAnswer(int status) {
  std::string body = fmt::format("{} {}", status, statusText(status));
  return fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      body, body.size(), body);
}

}  // namespace web
