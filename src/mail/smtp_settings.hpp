#pragma once
// Where and how the SMTP client submits mail.
#include <chrono>
#include <cstdint>
#include <string>

namespace mail {

// Opening the TCP connection (name look-up included) gives up after this long.
constexpr std::chrono::milliseconds kConnectTimeout{10'000};
// A whole conversation, connect to QUIT, ends after this long, so that a server that
// stops answering can never hold the calling request for ever.
constexpr std::chrono::milliseconds kConversationTimeout{120'000};

struct SmtpSettings {
  std::string host;  // also the name the server's certificate must carry
  // As configured: 465 means TLS from the first byte, other ports may use
  // STARTTLS; a number outside 1..65535 fails the send before any connection.
  std::int64_t port = 587;
  std::string user;  // empty: no authentication
  std::string password;
  std::string caFile;  // PEM roots to trust; empty: the system's trusted roots

  // Test seam: when set, the TCP connection goes to this address and port instead of
  // host and port; host and port still decide TLS, the certificate name and whether
  // the server counts as the local loopback host.
  std::string connectAddress;
  int connectPort = 0;

  std::chrono::milliseconds connectTimeout = kConnectTimeout;
  std::chrono::milliseconds conversationTimeout = kConversationTimeout;
};

}  // namespace mail
