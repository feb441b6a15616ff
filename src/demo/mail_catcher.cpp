/*
 * Plays the server side of an SMTP session and stores each completed message in the world's mail
 * box. serveSmtp reads a command line, answers it and collects sender and recipients in one
 * CaughtMail until DATA brings the text. One buffer serves the whole connection and is shared with
 * readMessage, since a read may bring in more than the line asked for. Read and write errors leave
 * as exceptions and end the session.
 */
#include "demo/mail_catcher.hpp"

// g++ 12 takes the coroutine frame allocator of Asio for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio.hpp>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/time_format.hpp"

namespace demo {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using asio::use_awaitable;

constexpr std::size_t kMaxSmtpLine = 64 << 10;   // far above the 1000 bytes SMTP allows
constexpr std::size_t kMaxMailBytes = 10 << 20;  // a confirmation mail is a few kilobytes

std::string nowText() { return base::logTimestamp(base::systemClock().now()); }

// Returns one line without its CR LF. The read may fetch bytes beyond it; only the line is erased,
// so the rest waits in `buffer` for the next call. A line that fills kMaxSmtpLine without an end
// makes the read throw.
asio::awaitable<std::string> readLine(tcp::socket& socket, std::string& buffer) {
  std::size_t length = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer, kMaxSmtpLine),
                                                       "\r\n", use_awaitable);
  std::string line = buffer.substr(0, length - 2);
  buffer.erase(0, length);
  co_return line;
}

// `text` is taken by value so that it lives in the coroutine's frame until the write has finished.
asio::awaitable<void> reply(tcp::socket& socket, std::string text) {
  text += "\r\n";
  co_await asio::async_write(socket, asio::buffer(text), use_awaitable);
}

// Compares the start of the line without regard to case; `command` itself must be in capitals.
bool isCommand(std::string_view line, std::string_view command) {
  if (line.size() < command.size()) return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != command[i]) return false;
  }
  return true;
}

// Takes what stands between the brackets and drops parameters after them: "<ann> SIZE=10" gives
// "ann". Without a bracket pair the argument is returned unchanged.
std::string angleAddress(std::string_view argument) {
  std::size_t open = argument.find('<');
  std::size_t close = argument.find('>', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::string(argument);
  return std::string(argument.substr(open + 1, close - open - 1));
}

// Reads the message after DATA up to the lone dot; nullopt when it grew too big.
asio::awaitable<std::optional<std::string>> readMessage(tcp::socket& socket, std::string& buffer) {
  std::string data;
  bool tooBig = false;
  for (;;) {
    std::string line = co_await readLine(socket, buffer);
    if (line == ".") break;
    // The client doubles a leading dot so that no text line looks like the end mark; "..x" becomes
    // ".x" again.
    if (line.starts_with('.')) line.erase(0, 1);
    // Once set, tooBig stays set, but reading goes on to the lone dot. Stopping early would leave
    // the rest of the message to be taken for commands.
    if (data.size() + line.size() > kMaxMailBytes) tooBig = true;
    if (!tooBig) data += line + "\r\n";
  }
  if (tooBig) co_return std::nullopt;
  co_return data;
}

}  // namespace

asio::awaitable<void> serveSmtp(tcp::socket socket, World& world) {
  std::string buffer;
  CaughtMail mail;
  co_await reply(socket, "220 127.0.0.1 Mirel demo mail catcher");
  for (;;) {
    std::string line = co_await readLine(socket, buffer);
    if (isCommand(line, "EHLO")) {
      // The hyphen after 250 announces another line; the space marks the last one.
      co_await reply(socket, "250-127.0.0.1 hello\r\n250 8BITMIME");
    } else if (isCommand(line, "HELO") || isCommand(line, "NOOP")) {
      co_await reply(socket, "250 OK");
    } else if (isCommand(line, "RSET")) {
      mail = {};
      co_await reply(socket, "250 OK");
    } else if (isCommand(line, "MAIL FROM:")) {
      mail = {};
      mail.mailFrom = angleAddress(line.substr(10));
      co_await reply(socket, "250 OK");
    } else if (isCommand(line, "RCPT TO:") && world.mails.refusing()) {
      // This branch must stand before the plain RCPT TO one. A 4xx code tells the client that the
      // failure is temporary, and the recipient is not recorded, so a DATA with no other recipient
      // gets 503.
      co_await reply(socket, "451 The demo catcher takes no mail at the moment");
    } else if (isCommand(line, "RCPT TO:")) {
      mail.recipients.push_back(angleAddress(line.substr(8)));
      co_await reply(socket, "250 OK");
    } else if (isCommand(line, "DATA")) {
      if (mail.recipients.empty()) {
        co_await reply(socket, "503 RCPT TO first");
        continue;
      }
      co_await reply(socket, "354 End data with <CR><LF>.<CR><LF>");
      std::optional<std::string> data = co_await readMessage(socket, buffer);
      if (!data) {
        co_await reply(socket, "552 Message too big for the demo catcher");
        continue;
      }
      mail.receivedAt = nowText();
      mail.data = std::move(*data);
      // Logged before the move below, which takes the recipients away.
      base::logf("demo: mail caught for {} recipient(s)", mail.recipients.size());
      world.mails.add(std::move(mail));
      // Gives the moved-from mail a defined empty state, so the next message on this connection
      // starts without old recipients.
      mail = {};
      co_await reply(socket, "250 OK: caught");
    } else if (isCommand(line, "QUIT")) {
      co_await reply(socket, "221 Bye");
      co_return;
    } else {
      co_await reply(socket, "502 Command not implemented");
    }
  }
}

}  // namespace demo
