#pragma once
// An in-process SMTP server on 127.0.0.1 with an ephemeral port, for tests of mail
// senders and as the demo's mail catcher: plain, STARTTLS or implicit TLS, a
// configurable EHLO offer, refusals per step and dropped connections. It records
// every line of every connection (unless told not to) and each accepted mail.
// Runs on a thread of its own from construction to destruction.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standins {

// The steps a test can make the server refuse.
enum class SmtpStep { kEhlo, kHelo, kStartTls, kAuth, kMailFrom, kRcptTo, kData, kDataEnd };

// A mail whose final "." got 250.
struct ReceivedMail {
  std::string mailFrom;                 // the text after "MAIL FROM:", parameters included
  std::vector<std::string> recipients;  // the addresses of the accepted RCPT TO, without <>
  std::string data;                     // the lines after DATA, un-stuffed, CR LF ends, no "."
  bool tls = false;
  std::chrono::system_clock::time_point receivedAt;
};

struct SmtpOptions {
  enum class Tls { kNone, kStartTls, kImplicit };
  // kStartTls offers STARTTLS until TLS runs; kImplicit starts TLS before the greeting.
  Tls tls = Tls::kNone;
  std::string certFile;  // PEM server certificate (chain) and key; needed unless kNone
  std::string keyFile;

  std::string authMechanisms;  // the AUTH offer, e.g. "PLAIN LOGIN"; empty: no AUTH offered
  std::string user = "shop";   // the credentials the server accepts
  std::string password = "secret";
  std::string loginUserChallenge = "Username:";  // LOGIN challenges, before base64
  std::string loginPasswordChallenge = "Password:";
  bool offer8BitMime = false;
  bool offerSmtpUtf8 = false;

  std::string greeting = "220 localhost stand-in ready";
  // A step listed here is answered with this reply line instead of going ahead.
  std::map<SmtpStep, std::string> refusals;
  // This many MAIL FROM commands (over all connections) are answered by closing the
  // connection without a reply.
  int dropsAtMailFrom = 0;
  // Accepts connections and never says a word, as a hung server does.
  bool silent = false;
  // Takes a mail's data and never answers its final ".", as a server that hangs
  // after DATA does; the mail is not kept.
  bool silentAfterData = false;

  // Off for a server that runs for long (the demo's): the sessions then hold no lines.
  bool keepTranscripts = true;
  // Beyond this many mails the oldest is forgotten; 0 keeps every one.
  std::size_t maxKeptMails = 0;
  // Called on the server's thread with each accepted mail; unset: nobody is told.
  std::function<void(const ReceivedMail&)> onMail;
};


// One connection as the server saw it.
struct SmtpSession {
  // "C: <line>" from the client, "S: <line>" from the server, "*: <event>" for TLS
  // starts, handshake failures, drops and the end of the connection.
  std::vector<std::string> transcript;
  bool tls = false;        // TLS ran on this connection (implicit or STARTTLS)
  std::string authMechanism;  // the mechanism of the last successful AUTH; empty: none
  bool ended = false;      // the connection is closed
};

struct SmtpServerState;

// Thread-safe: the accessors copy under a lock while the server runs.
class SmtpServer {
 public:
  // Starts listening at once. Throws std::runtime_error when TLS is asked for and the
  // certificate or key cannot be loaded.
  explicit SmtpServer(SmtpOptions options = {});
  // Stops the server and drops open connections.
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  std::uint16_t port() const;

  std::vector<SmtpSession> sessions() const;
  std::vector<ReceivedMail> mails() const;
  // Every connection's transcript, connections in order of arrival, each line ended by
  // "\n", connections separated by a "-- connection N" line.
  std::string transcript() const;

  // Replaces the refusals of the options for connections from now on.
  void setRefusals(std::map<SmtpStep, std::string> refusals);
  // Whether `step` is refused at the moment.
  bool refuses(SmtpStep step) const;

  // Waits until `count` connections have ended; false when `limit` passes first.
  bool waitForEndedSessions(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  std::unique_ptr<SmtpServerState> impl_;
};

}  // namespace standins
