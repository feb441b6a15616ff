/*
 * Holds SMTP conversations over loopback connections and keeps a record of what happened in them.
 * The SmtpServer constructor prepares the options and TLS files, then the listener passes accepted
 * sockets to SmtpServerState::serve, where a Connection reads lines, dispatches them and replies
 * until a step returns false. Connections write transcripts, session flags and mails into the
 * shared SmtpServerState, and the public accessors copy them out for other threads, so both sides
 * go through its one mutex. Changes to session flags also signal the condition variable that
 * waitForEndedSessions sleeps on.
 */
#include "standins/smtp_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "mail/smtp_auth.hpp"
#include "standins/internal/loopback_listener.hpp"

namespace standins {
namespace asio = boost::asio;
using asio::awaitable;
using tcp = asio::ip::tcp;

namespace {

// Makes an asynchronous operation give its error code as part of a tuple instead of throwing it,
// so a client that hangs up is an ordinary result and run() still reaches finish().
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// The server answers lines of any sane length; a client sending more is broken.
constexpr std::size_t kMaxLineBytes = 1 << 20;
// A confirmation mail is a few kilobytes; one far larger is refused, not kept.
constexpr std::size_t kMaxMailBytes = 10 << 20;
// Fixed rather than random, so the expected CRAM-MD5 answer can be computed from the same text
// that was sent.
constexpr std::string_view kCramChallenge = "<4711.1234567890@localhost>";

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which bytes above 127 can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The address inside "<...>" of a MAIL FROM or RCPT TO argument.
std::string angleAddress(std::string_view argument) {
  // For "TO:<a@b>" open is 3 and close is 7, so the 3 characters from position 4 are returned:
  // "a@b". Without a complete pair of brackets the whole argument comes back, "TO:" included.
  std::size_t open = argument.find('<');
  std::size_t close = argument.find('>', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::string(argument);
  return std::string(argument.substr(open + 1, close - open - 1));
}

}  // namespace

// What the connections and the public SmtpServer share. The mutex guards sessions, mails,
// dropsLeft and options.refusals; the other options do not change once the listener runs and are
// read without it.
struct SmtpServerState {
  explicit SmtpServerState(SmtpOptions o) : options(std::move(o)) {}

  SmtpOptions options;
  mutable std::mutex mutex;
  // Notified by update() and waited on by waitForEndedSessions. It is mutable, as the mutex is, so
  // that const members can lock and wait.
  mutable std::condition_variable changed;
  std::vector<SmtpSession> sessions;
  std::vector<ReceivedMail> mails;
  // MAIL FROM commands still to be answered by a hang-up, counted down over all connections
  // together.
  int dropsLeft = 0;

  asio::ssl::context tlsContext{asio::ssl::context::tls_server};
  // Declared last and so destroyed first: the mutex, the lists and the TLS context that its
  // connections use are still there while it goes away.
  LoopbackListener listener;

  // Returns an index, not a reference: a later connection can make the vector reallocate, while an
  // index stays right because sessions are only appended.
  std::size_t newSession() {
    std::lock_guard lock(mutex);
    sessions.emplace_back();
    return sessions.size() - 1;
  }

  void record(std::size_t session, std::string line) {
    // Only the lines are dropped when transcripts are off; the session's flags are still kept
    // through update().
    if (!options.keepTranscripts) return;
    std::lock_guard lock(mutex);
    sessions[session].transcript.push_back(std::move(line));
  }

  // Applies a change to one session under the lock and wakes waiters after releasing it, so that a
  // woken thread need not block on the mutex again. The change must not call anything that takes
  // the mutex itself.
  template <class F>
  void update(std::size_t session, F change) {
    {
      std::lock_guard lock(mutex);
      change(sessions[session]);
    }
    changed.notify_all();
  }

  // Testing and counting down happen under one lock, so two connections cannot both use up the
  // last drop.
  bool takeDrop() {
    std::lock_guard lock(mutex);
    if (dropsLeft == 0) return false;
    --dropsLeft;
    return true;
  }

  void addMail(ReceivedMail mail) {
    // Called before the lock is taken, so the callback may use accessors such as mails() without a
    // deadlock; the new mail is not in that list yet. The client waits for its 250 until the
    // callback returns.
    if (options.onMail) options.onMail(mail);
    std::lock_guard lock(mutex);
    // With a limit of 2 and mails A and B kept, adding C erases A and leaves B and C.
    if (options.maxKeptMails != 0 && mails.size() >= options.maxKeptMails) mails.erase(mails.begin());
    mails.push_back(std::move(mail));
  }

  // Returns a copy of the reply line, since setRefusals may replace the map as soon as the lock is
  // released.
  std::optional<std::string> refusal(SmtpStep step) const {
    std::lock_guard lock(mutex);
    auto it = options.refusals.find(step);
    if (it == options.refusals.end()) return std::nullopt;
    return it->second;
  }

  awaitable<void> serve(tcp::socket socket);
};

namespace {

// One client connection: line I/O over the plain socket or the TLS stream.
class Connection {
 public:
  Connection(SmtpServerState& server, tcp::socket socket, std::size_t id)
      : server_(server), stream_(std::move(socket), server.tlsContext), id_(id) {}

  // GCC 12 mis-compiles co_await inside && and ?:, so every co_await here is a
  // statement or an initialiser of its own.
  awaitable<void> run() {
    // ready is carried from step to step: once one fails, the later ones are skipped and control
    // still arrives at finish(), which marks the session as ended.
    bool ready = !server_.options.silent;
    if (!ready) co_await readLine();  // until the client gives up
    if (ready && server_.options.tls == SmtpOptions::Tls::kImplicit) ready = co_await handshake();
    if (ready) ready = co_await reply(server_.options.greeting);
    if (ready) co_await serve();
    finish();
  }

 private:
  using Options = SmtpOptions;

  // Used both before the greeting and after STARTTLS. tls_ changes only on success, and from then
  // on readLine and reply go through the TLS stream instead of the plain socket.
  awaitable<bool> handshake() {
    auto [ec] = co_await stream_.async_handshake(asio::ssl::stream_base::server, kTuple);
    if (ec) {
      server_.record(id_, "*: tls handshake failed: " + ec.message());
      co_return false;
    }
    tls_ = true;
    server_.record(id_, "*: tls started");
    server_.update(id_, [](SmtpSession& s) { s.tls = true; });
    co_return true;
  }

  awaitable<std::optional<std::string>> readLine() {
    // buffer_ outlives the call because one read may bring in several lines. A line that does not
    // end within kMaxLineBytes makes the read fail, which is treated like a lost client.
    auto buffer = asio::dynamic_buffer(buffer_, kMaxLineBytes);
    boost::system::error_code ec;
    std::size_t n = 0;
    if (tls_) {
      std::tie(ec, n) = co_await asio::async_read_until(stream_, buffer, "\r\n", kTuple);
    } else {
      std::tie(ec, n) = co_await asio::async_read_until(stream_.next_layer(), buffer, "\r\n", kTuple);
    }
    if (ec) co_return std::nullopt;
    // n counts the bytes up to and including CR LF: for "NOOP\r\n" it is 6 and the line is the
    // first 4. Bytes after n stay in buffer_ for the next call.
    std::string line = buffer_.substr(0, n - 2);
    buffer_.erase(0, n);
    co_return line;
  }

  // Reads a client line and records it; nullopt when the client is gone.
  awaitable<std::optional<std::string>> readCommand() {
    std::optional<std::string> line = co_await readLine();
    if (line) server_.record(id_, "C: " + *line);
    co_return line;
  }

  awaitable<bool> reply(const std::string& line) {
    // Recorded before it is sent, so a client that has read the reply finds it in the transcript
    // already. A reply whose write fails is therefore recorded too.
    server_.record(id_, "S: " + line);
    // Held in a local because the asynchronous write only refers to the bytes; they must stay
    // alive until it completes.
    std::string bytes = line + "\r\n";
    boost::system::error_code ec;
    std::size_t n = 0;
    if (tls_) {
      std::tie(ec, n) = co_await asio::async_write(stream_, asio::buffer(bytes), kTuple);
    } else {
      std::tie(ec, n) = co_await asio::async_write(stream_.next_layer(), asio::buffer(bytes), kTuple);
    }
    co_return !ec;
  }

  awaitable<bool> replyLines(const std::vector<std::string>& lines, int code) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // SMTP marks all lines of a reply but the last with a hyphen: two lines with code 250 go out
      // as "250-localhost greets localhost" and "250 8BITMIME".
      char separator = i + 1 == lines.size() ? ' ' : '-';
      bool sent = co_await reply(std::to_string(code) + separator + lines[i]);
      if (!sent) co_return false;
    }
    co_return true;
  }

  std::vector<std::string> ehloLines() const {
    const Options& o = server_.options;
    std::vector<std::string> lines{"localhost greets localhost"};
    // Not offered again once TLS runs, so the EHLO a client repeats after the handshake gets a
    // shorter list.
    if (o.tls == Options::Tls::kStartTls && !tls_) lines.push_back("STARTTLS");
    if (!o.authMechanisms.empty()) lines.push_back("AUTH " + o.authMechanisms);
    if (o.offer8BitMime) lines.push_back("8BITMIME");
    if (o.offerSmtpUtf8) lines.push_back("SMTPUTF8");
    return lines;
  }

  awaitable<void> serve() {
    for (;;) {
      std::optional<std::string> line = co_await readCommand();
      if (!line) co_return;
      // "mail FROM:<a@b>" becomes the verb "MAIL" and the argument "FROM:<a@b>". A line without a
      // space is all verb, with an empty argument.
      std::string verb = upper(line->substr(0, line->find(' ')));
      std::string argument = line->find(' ') == std::string::npos ? "" : line->substr(line->find(' ') + 1);
      bool goOn = co_await dispatch(verb, argument);
      if (!goOn) co_return;
    }
  }

  // Handles one command; false ends the connection.
  awaitable<bool> dispatch(const std::string& verb, const std::string& argument) {
    // The lambdas here capture by reference. That holds because dispatch awaits refusedOr to its
    // end, which keeps this frame and the captured arguments alive.
    if (verb == "EHLO") co_return co_await refusedOr(SmtpStep::kEhlo, [&]() -> awaitable<bool> {
      co_return co_await replyLines(ehloLines(), 250);
    });
    if (verb == "HELO") co_return co_await refusedOr(SmtpStep::kHelo, [&]() -> awaitable<bool> {
      co_return co_await reply("250 localhost");
    });
    if (verb == "STARTTLS") co_return co_await refusedOr(SmtpStep::kStartTls, [&]() -> awaitable<bool> {
      if (server_.options.tls != Options::Tls::kStartTls || tls_) co_return co_await reply("502 not offered");
      bool sent = co_await reply("220 ready to start TLS");
      // The 220 line must leave unencrypted and before the handshake, as the client starts TLS
      // only after reading it.
      if (!sent) co_return false;
      co_return co_await handshake();
    });
    if (verb == "AUTH") co_return co_await refusedOr(SmtpStep::kAuth, [&]() -> awaitable<bool> {
      co_return co_await authenticate(argument);
    });
    if (verb == "MAIL") co_return co_await mailFrom(argument);
    if (verb == "RCPT") co_return co_await refusedOr(SmtpStep::kRcptTo, [&]() -> awaitable<bool> {
      mail_.recipients.push_back(angleAddress(argument));
      co_return co_await reply("250 recipient ok");
    });
    if (verb == "DATA") co_return co_await refusedOr(SmtpStep::kData, [&]() -> awaitable<bool> {
      co_return co_await data();
    });
    if (verb == "RSET") {
      mail_ = {};
      co_return co_await reply("250 reset");
    }
    if (verb == "QUIT") {
      co_await reply("221 bye");
      co_return false;
    }
    co_return co_await reply("500 unknown command");
  }

  // Sends the configured refusal for the step or else runs go. After a refusal the result is that
  // of the reply, so the conversation goes on and the client may try something else. go is taken
  // by value so that the closure lives in this frame while its coroutine runs.
  template <class Go>
  awaitable<bool> refusedOr(SmtpStep step, Go go) {
    if (auto refusal = server_.refusal(step)) co_return co_await reply(*refusal);
    co_return co_await go();
  }

  awaitable<bool> mailFrom(const std::string& argument) {
    // Checked before the refusals, so a pending drop wins over a refused MAIL FROM, and the
    // connection closes without a reply.
    if (server_.takeDrop()) {
      server_.record(id_, "*: dropped");
      co_return false;
    }
    if (auto refusal = server_.refusal(SmtpStep::kMailFrom)) co_return co_await reply(*refusal);
    // A new MAIL discards the sender and recipients of an unfinished mail. For "FROM:<a@b>
    // SIZE=10" the text after the colon is stored, brackets and parameters included.
    mail_ = {};
    std::size_t colon = argument.find(':');
    mail_.mailFrom = colon == std::string::npos ? argument : argument.substr(colon + 1);
    co_return co_await reply("250 sender ok");
  }

  awaitable<bool> data() {
    bool sent = co_await reply("354 end data with <CR><LF>.<CR><LF>");
    if (!sent) co_return false;
    std::string body;
    bool tooBig = false;
    for (;;) {
      // Read with readLine, not readCommand, so the closing "." can be recognised before anything
      // is recorded; it is recorded after the loop.
      std::optional<std::string> line = co_await readLine();
      if (!line) co_return false;
      if (*line == ".") break;
      server_.record(id_, "C: " + *line);
      // Once too big, the mail stays so: the remaining lines are still read up to the ".", since
      // they would otherwise be taken for commands, but no longer stored.
      if (body.size() + line->size() > kMaxMailBytes) tooBig = true;
      // A sender doubles a leading dot so that the line is not mistaken for the end; "..x" is
      // stored as ".x".
      if (!tooBig) body += (line->starts_with("..") ? line->substr(1) : *line) + "\r\n";
    }
    server_.record(id_, "C: .");
    if (server_.options.silentAfterData) {
      co_await readLine();  // until the client gives up
      co_return false;
    }
    if (tooBig) co_return co_await reply("552 message too big to keep");
    // Here the whole body has been received and is thrown away, unlike a refusal of kData, which
    // comes before the 354 and any body.
    if (auto refusal = server_.refusal(SmtpStep::kDataEnd)) co_return co_await reply(*refusal);
    mail_.data = std::move(body);
    mail_.tls = tls_;
    mail_.receivedAt = std::chrono::system_clock::now();
    // Stored before the 250 goes out, so a client that has seen "queued" can find the mail in
    // mails() at once.
    server_.addMail(std::move(mail_));
    mail_ = {};
    co_return co_await reply("250 queued");
  }

  // Compares the client's answer with the one computed from the configured user and password. An
  // unknown mechanism, a cancelled exchange and wrong credentials all leave accepted false and get
  // the same 535, after which the client may try again.
  awaitable<bool> authenticate(const std::string& argument) {
    std::string mechanism = upper(argument.substr(0, argument.find(' ')));
    std::string initial = argument.find(' ') == std::string::npos ? "" : argument.substr(argument.find(' ') + 1);
    bool accepted = false;
    if (mechanism == "PLAIN") {
      auto response = co_await initialOrChallenge(initial);
      accepted = response && *response == mail::plainResponse(server_.options.user, server_.options.password);
    } else if (mechanism == "LOGIN") {
      std::optional<std::string> user = co_await challenge(server_.options.loginUserChallenge);
      std::optional<std::string> password;
      // The password is asked for only if a user name arrived. A password therefore implies a
      // user, which is why *user can be read below without a test.
      if (user) password = co_await challenge(server_.options.loginPasswordChallenge);
      accepted = password && *user == server_.options.user && *password == server_.options.password;
    } else if (mechanism == "CRAM-MD5") {
      auto response = co_await challenge(std::string(kCramChallenge));
      accepted = response && *response == mail::cramMd5Response(server_.options.user, server_.options.password,
                                                                 kCramChallenge);
    }
    if (!accepted) co_return co_await reply("535 5.7.8 authentication failed");
    // Noted before the 235 is sent, so a client that has its answer sees the mechanism in
    // sessions().
    server_.update(id_, [&](SmtpSession& s) { s.authMechanism = mechanism; });
    co_return co_await reply("235 2.7.0 authentication succeeded");
  }

  // PLAIN may carry its response on the AUTH line, which saves a round trip; without one the
  // server asks for it with a 334.
  awaitable<std::optional<std::string>> initialOrChallenge(const std::string& initial) {
    if (!initial.empty()) co_return mail::base64Decode(initial);
    co_return co_await challenge("");
  }

  // Sends a 334 challenge and returns the decoded answer; nullopt when cancelled or gone.
  awaitable<std::optional<std::string>> challenge(const std::string& text) {
    bool sent = co_await reply("334 " + mail::base64Encode(text));
    if (!sent) co_return std::nullopt;
    std::optional<std::string> answer = co_await readCommand();
    // A lone "*" is how SMTP lets a client cancel an AUTH exchange.
    if (!answer || *answer == "*") co_return std::nullopt;
    co_return mail::base64Decode(*answer);
  }

  // Errors are ignored because the client may have closed the socket already. The ended flag is
  // set last, so whoever waitForEndedSessions wakes finds the "*: closed" line in the transcript.
  void finish() {
    boost::system::error_code ignored;
    stream_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.next_layer().close(ignored);
    server_.record(id_, "*: closed");
    server_.update(id_, [](SmtpSession& s) { s.ended = true; });
  }

  SmtpServerState& server_;
  asio::ssl::stream<tcp::socket> stream_;
  std::size_t id_;
  // Selects the stream in readLine and reply: false means the plain socket beneath stream_, true
  // the TLS layer.
  bool tls_ = false;
  std::string buffer_;
  // The mail being put together by MAIL, RCPT and DATA; emptied by MAIL, by RSET and after the
  // mail is stored.
  ReceivedMail mail_;
};

}  // namespace

// The frame owns the connection until the conversation ends.
awaitable<void> SmtpServerState::serve(tcp::socket socket) {
  Connection connection(*this, std::move(socket), newSession());
  co_await connection.run();
}

SmtpServer::SmtpServer(SmtpOptions options)
    : impl_(std::make_unique<SmtpServerState>(std::move(options))) {
  SmtpServerState& m = *impl_;
  // This and the TLS files come before listener.start, since a connection may arrive as soon as
  // that runs. Until then no other thread sees the state and no lock is needed.
  m.dropsLeft = m.options.dropsAtMailFrom;
  if (m.options.tls != SmtpOptions::Tls::kNone) {
    boost::system::error_code ec;
    m.tlsContext.use_certificate_chain_file(m.options.certFile, ec);
    // Skipped when the certificate failed, so the exception reports the first error and not a
    // later one.
    if (!ec) m.tlsContext.use_private_key_file(m.options.keyFile, asio::ssl::context::pem, ec);
    if (ec) throw std::runtime_error("stand-in SMTP server: TLS files: " + ec.message());
  }
  m.listener.start([&m](tcp::socket socket) { return m.serve(std::move(socket)); });
}

SmtpServer::~SmtpServer() = default;

std::uint16_t SmtpServer::port() const { return impl_->listener.port(); }

std::vector<SmtpSession> SmtpServer::sessions() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions;
}

std::vector<ReceivedMail> SmtpServer::mails() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->mails;
}

// Builds the text under one lock, so it shows all connections at the same moment. Numbering starts
// at 1: sessions[0] appears below "-- connection 1".
std::string SmtpServer::transcript() const {
  std::lock_guard lock(impl_->mutex);
  std::string out;
  for (std::size_t i = 0; i < impl_->sessions.size(); ++i) {
    out += "-- connection " + std::to_string(i + 1) + "\n";
    for (const std::string& line : impl_->sessions[i].transcript) out += line + "\n";
  }
  return out;
}

// Steps look the map up when they are reached, so a connection that is already open follows the
// new refusals from its next step on.
void SmtpServer::setRefusals(std::map<SmtpStep, std::string> refusals) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.refusals = std::move(refusals);
}

bool SmtpServer::refuses(SmtpStep step) const { return impl_->refusal(step).has_value(); }

bool SmtpServer::waitForEndedSessions(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  // The condition is tested before sleeping and after each wake-up, with the lock held. It counts
  // all sessions ended since the start, so connections that ended before the call count too, and a
  // count of 0 returns true at once.
  return impl_->changed.wait_for(lock, limit, [&] {
    std::size_t ended = 0;
    for (const SmtpSession& s : impl_->sessions) ended += s.ended ? 1 : 0;
    return ended >= count;
  });
}

}  // namespace standins
