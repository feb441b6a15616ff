/*
 * Makes Asio's asynchronous operations look blocking for one TCP connection, plain or under TLS.
 * An operation starts an async call whose handler stores the outcome and sets a flag, and
 * `runUntil` turns the io_context until that flag is set or the time is up. `connect` comes first,
 * then `startTls` if wanted, at a moment when no received bytes wait unread; `write` and
 * `readLine` pick the socket or the TLS stream by `tls`. A time-out closes the socket and marks
 * the connection dead, after which these four calls refuse to start anything.
 */
#include "mail/internal/smtp_session.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <optional>

namespace mail {
namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// RFC 5321 allows reply lines of 512 octets; beyond this a peer is not speaking SMTP.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// A peer that drops TCP without the TLS closing message shows up as `stream_truncated`, so it
// counts as a close like a plain end of file.
bool isPeerClose(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == asio::ssl::error::stream_truncated;
}

}  // namespace

struct SmtpConnection::Impl {
  explicit Impl(Deadline deadline) : conversationDeadline(deadline) {}

  // A fixed point in time, not a duration: all operations of the conversation draw on the same
  // remainder.
  Deadline conversationDeadline;
  asio::io_context io;
  asio::ssl::context tlsContext{asio::ssl::context::tls_client};
  // Wraps the socket from the start; until the handshake, plain traffic goes straight to the inner
  // socket. Declared after `io` and `tlsContext`, so it is destroyed before both.
  asio::ssl::stream<tcp::socket> stream{io, tlsContext};
  bool tls = false;
  bool dead = false;
  // Bytes received but not yet handed out: one read may bring more than one line.
  std::string readBuffer;

  tcp::socket& socket() { return stream.next_layer(); }

  IoStatus status(const error_code& ec, std::string_view what) {
    if (!ec) return {};
    IoError::Kind kind = isPeerClose(ec) ? IoError::Kind::kClosed : IoError::Kind::kFailed;
    return base::fail(IoError{kind, fmt::format("{}: {}", what, ec.message())});
  }

  IoStatus timedOut(std::string_view what) {
    dead = true;
    error_code ignored;
    socket().close(ignored);
    return base::fail(IoError{IoError::Kind::kTimedOut, fmt::format("{}: timed out", what)});
  }

  // Runs the started operation until its handler sets `done` or `deadline` passes.
  // On a time-out the handler is never run: the connection is marked dead and the
  // io_context, with the pending handler, is destroyed with the connection.
  bool runUntil(const bool& done, Deadline deadline) {
    // The earlier limit wins: a 10 s connect limit with 4 s of conversation left ends after 4 s.
    deadline = std::min(deadline, conversationDeadline);
    // An io_context that ran out of work stays stopped, and would return 0 at once for the next
    // operation without this.
    io.restart();
    while (!done) {
      // One operation can take several internal steps, hence the loop; 0 means that the time
      // passed or no work is left.
      if (io.run_one_until(deadline) == 0) return done;
    }
    return true;
  }

  // The handler of the timed-out operation refers to locals of a method that has returned. Running
  // the io_context again could call it, so no new operation may start.
  IoStatus refuseWhenDead() {
    return ioFailure("connection unusable after an earlier time-out");
  }
};

SmtpConnection::SmtpConnection(Deadline conversationDeadline)
    : impl_(std::make_unique<Impl>(conversationDeadline)) {}

SmtpConnection::~SmtpConnection() = default;

bool SmtpConnection::isTls() const { return impl_->tls; }

IoStatus SmtpConnection::connect(const std::string& host, std::uint16_t port,
                                 std::chrono::milliseconds limit) {
  Impl& m = *impl_;
  if (m.dead) return m.refuseWhenDead();
  std::string what = fmt::format("connect to {}:{}", host, port);
  // One limit for look-up and connect together: if the look-up takes 7 s of 10 s, 3 s remain for
  // connecting.
  Deadline deadline = std::chrono::steady_clock::now() + limit;
  tcp::resolver resolver(m.io);
  bool done = false;
  error_code result;
  tcp::resolver::results_type endpoints;
  resolver.async_resolve(host, std::to_string(port),
                         [&](const error_code& ec, tcp::resolver::results_type found) {
                           result = ec;
                           endpoints = std::move(found);
                           done = true;
                         });
  if (!m.runUntil(done, deadline)) return m.timedOut(what);
  if (result) return m.status(result, what);
  // Still true from the look-up; left so, `runUntil` would return before the connect had finished.
  done = false;
  asio::async_connect(m.socket(), endpoints, [&](const error_code& ec, const tcp::endpoint&) {
    result = ec;
    done = true;
  });
  if (!m.runUntil(done, deadline)) return m.timedOut(what);
  return m.status(result, what);
}

IoStatus SmtpConnection::startTls(const std::string& serverName, const std::string& caFile) {
  Impl& m = *impl_;
  if (m.dead) return m.refuseWhenDead();
  // Such bytes arrived unencrypted, yet `readLine` would later hand them out as if they had come
  // through TLS.
  if (!m.readBuffer.empty()) {
    return ioFailure("tls: server sent data before the handshake");
  }
  error_code ec;
  if (caFile.empty()) {
    m.tlsContext.set_default_verify_paths(ec);
  } else {
    m.tlsContext.load_verify_file(caFile, ec);
  }
  if (ec) return m.status(ec, "tls: trusted roots");
  m.stream.set_verify_mode(asio::ssl::verify_peer);
  SSL* ssl = m.stream.native_handle();
  // An IP address is matched against the certificate's address entries and not sent as server
  // name, since that TLS extension carries DNS names only.
  error_code notAnIp;
  asio::ip::make_address(serverName, notAnIp);
  if (notAnIp) {
    SSL_set_tlsext_host_name(ssl, serverName.c_str());
    SSL_set1_host(ssl, serverName.c_str());
  } else {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), serverName.c_str());
  }
  bool done = false;
  error_code result;
  m.stream.async_handshake(asio::ssl::stream_base::client, [&](const error_code& e) {
    result = e;
    done = true;
  });
  std::string what = fmt::format("tls handshake with {}", serverName);
  if (!m.runUntil(done, Deadline::max())) return m.timedOut(what);
  if (result) {
    // OpenSSL's verify result names the cause, such as an expired certificate or a wrong host
    // name, where the handshake error is only general.
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      return ioFailure(fmt::format("{}: certificate not trusted: {}", what,
                                   X509_verify_cert_error_string(verify)));
    }
    return m.status(result, what);
  }
  m.tls = true;
  return {};
}

IoStatus SmtpConnection::write(std::string_view bytes) {
  Impl& m = *impl_;
  if (m.dead) return m.refuseWhenDead();
  bool done = false;
  error_code result;
  auto handler = [&](const error_code& ec, std::size_t) {
    result = ec;
    done = true;
  };
  if (m.tls) {
    asio::async_write(m.stream, asio::buffer(bytes), handler);
  } else {
    asio::async_write(m.socket(), asio::buffer(bytes), handler);
  }
  if (!m.runUntil(done, Deadline::max())) return m.timedOut("write");
  return m.status(result, "write");
}

// `length` counts through the line end: with "250 OK\r\n220" buffered it is 8, `line` gets the
// first 6 characters and "220" stays for the next call, which searches the buffer before it reads
// more.
IoStatus SmtpConnection::readLine(std::string& line) {
  Impl& m = *impl_;
  if (m.dead) return m.refuseWhenDead();
  bool done = false;
  error_code result;
  std::size_t length = 0;
  auto handler = [&](const error_code& ec, std::size_t n) {
    result = ec;
    length = n;
    done = true;
  };
  auto buffer = asio::dynamic_buffer(m.readBuffer, kMaxLineBytes);
  if (m.tls) {
    asio::async_read_until(m.stream, buffer, "\r\n", handler);
  } else {
    asio::async_read_until(m.socket(), buffer, "\r\n", handler);
  }
  if (!m.runUntil(done, Deadline::max())) return m.timedOut("read");
  // Reported when the buffer is full at `kMaxLineBytes` and still holds no line end.
  if (result == asio::error::not_found) return ioFailure("read: reply line too long");
  if (result) return m.status(result, "read");
  line.assign(m.readBuffer, 0, length - 2);
  m.readBuffer.erase(0, length);
  return {};
}

// Errors are dropped, so closing a socket that never connected or is already closed does no harm.
void SmtpConnection::close() {
  error_code ignored;
  impl_->socket().shutdown(tcp::socket::shutdown_both, ignored);
  impl_->socket().close(ignored);
}

}  // namespace mail
