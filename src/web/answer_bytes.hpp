#pragma once
// The bytes of an answer on the wire, apart from the body.
#include <string>
#include <string_view>

#include "web/context.hpp"

namespace web {

// The status line and headers of `response`: its own headers in order, the lines
// every answer carries, then a Content-Type sniffed from the body when it has a
// body and declares none, Date, Content-Length (the body's size, also for HEAD;
// none for 304) and, when the connection
// closes, "Connection: close"; a kept-alive HTTP/1.0 connection gets
// "Connection: keep-alive".
std::string answerHead(const Response& response, bool keepAlive, bool http10);
// The same, appended to `head`.
void appendAnswerHead(const Response& response, bool keepAlive, bool http10, std::string& head);

// A whole answer the server gives on its own for a request it cannot serve
// (400, 413, 431, 505): a short text body and the header lines `everyAnswer`,
// then the connection closes.
std::string serverOwnAnswer(int status, std::string_view everyAnswer = {});

// "Sat, 20 Dec 2025 06:14:00 GMT" for the current second; cached per thread.
std::string_view currentHttpDate();

}  // namespace web
