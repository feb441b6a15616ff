/*
 * Writes the head of an answer: status line, the response's own headers, the lines shared by all
 * answers, then type, date, length and connection. serverOwnAnswer builds a complete small text
 * answer without a Response.
 */
#include "web/answer_bytes.hpp"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

#include "base/ascii.hpp"
#include "web/internal/answer_parts.hpp"

namespace web {

// Formats the date once per second and thread. The view points into the thread's buffer, which a
// later call on that thread may overwrite, so copy it promptly.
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

namespace {

constexpr int kNotModified = 304;

void appendNumber(std::string& out, std::size_t number) {
  // A 64-bit number has at most 20 digits, so the conversion cannot run out of room.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, end);
}

}  // namespace

std::string answerHead(const Response& response, bool keepAlive, bool http10) {
  std::string head;
  appendAnswerHead(response, keepAlive, http10, head);
  return head;
}

void appendAnswerHead(const Response& response, bool keepAlive, bool http10, std::string& head) {
  head += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  appendNumber(head, static_cast<std::size_t>(response.status));
  head += ' ';
  head += statusText(response.status);
  head += "\r\n";
  bool hasType = false;
  for (const auto& [name, value] : response.headers) {
    if (base::equalsIgnoringAsciiCase(name, "Content-Type")) hasType = true;
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  // Inserted as is, so it must be empty or consist of whole header lines, each ending in CRLF.
  head += response.everyAnswer;
  const std::string_view body = response.bytes();
  if (!hasType && !body.empty()) {
    head += "Content-Type: ";
    head += sniffContentType(body);
    head += "\r\n";
  }
  head += "Date: ";
  head += currentHttpDate();
  head += "\r\n";
  // A 304 has no body; a length would claim that of the page it stands for.
  if (response.status != kNotModified) {
    head += "Content-Length: ";
    appendNumber(head, body.size());
    head += "\r\n";
  }
  // HTTP/1.1 keeps connections open by default and HTTP/1.0 closes them, so only the departure
  // from each default is stated.
  if (!keepAlive) {
    head += "Connection: close\r\n";
  } else if (http10) {
    head += "Connection: keep-alive\r\n";
  }
  head += "\r\n";
}

std::string serverOwnAnswer(int status, std::string_view everyAnswer) {
  // Serves as both status line and body: for 404 it is "404 Not Found", with length 13.
  std::string body = fmt::format("{} {}", status, statusText(status));
  return fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: text/plain; charset=utf-8\r\n{}Content-Length: {}\r\nConnection: close\r\n\r\n{}",
      body, everyAnswer, body.size(), body);
}

}  // namespace web
