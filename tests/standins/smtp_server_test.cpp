#include "standins/smtp_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <string>

namespace standins {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A client conversation line by line, as plain as SMTP allows.
class Conversation {
 public:
  // The server speaks first, so the greeting is read here; otherwise each later reply would be one
  // behind.
  explicit Conversation(std::uint16_t port) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    greeting_ = reply();
  }

  const std::string& greeting() const { return greeting_; }

  // Sends `line` and returns the last line of the reply.
  std::string say(const std::string& line) {
    send(line + "\r\n");
    return reply();
  }

  // Envelope and message; returns the reply to the final dot.
  std::string sendMail(const std::string& data) {
    say("MAIL FROM:<shop@example.org>");
    say("RCPT TO:<zoe@example.nl>");
    // 354 is the go-ahead for the message. Without it the text would be taken for commands.
    if (!say("DATA").starts_with("354")) return "no DATA";
    // `data` must end in a line break, because the end mark is a dot on a line of its own. Lines
    // starting with a dot are not escaped here.
    send(data + ".\r\n");
    return reply();
  }

 private:
  void send(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

  std::string reply() {
    for (;;) {
      // One read may bring in more than a line. The rest stays in buffer_ for the next round or
      // call.
      std::size_t n = asio::read_until(socket_, asio::dynamic_buffer(buffer_), "\r\n");
      std::string line = buffer_.substr(0, n - 2);
      buffer_.erase(0, n);
      // A multi-line reply has a dash after the code until its last line: "250-SIZE" is skipped,
      // "250 OK" is returned.
      if (line.size() < 4 || line[3] != '-') return line;
    }
  }

  // Declared before the socket, which is built on it.
  asio::io_context io_;
  tcp::socket socket_{io_};
  std::string buffer_;
  std::string greeting_;
};

TEST(SmtpServer, LongRunningCatcherKeepsTheNewestMailsOnlyAndTellsOfEach) {
  // Atomic, so that the server may run the callback on a thread of its own.
  std::atomic<int> told{0};
  SmtpOptions options;
  options.keepTranscripts = false;
  options.maxKeptMails = 2;
  options.onMail = [&](const ReceivedMail& mail) {
    if (mail.recipients == std::vector<std::string>{"zoe@example.nl"}) ++told;
  };
  SmtpServer server(options);
  const auto before = std::chrono::system_clock::now();
  {
    Conversation client(server.port());
    for (const char* subject : {"one", "two", "three"}) {
      EXPECT_TRUE(client.sendMail(std::string("Subject: ") + subject + "\r\n\r\nbody\r\n").starts_with("250"));
    }
    client.say("QUIT");
  }
  // The session's record is read below, so the session has to be over first.
  ASSERT_TRUE(server.waitForEndedSessions(1, std::chrono::seconds(10)));
  // The callback hears of all three mails although only the newest two are kept.
  EXPECT_EQ(told, 3);
  const std::vector<ReceivedMail> mails = server.mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].data, "Subject: two\r\n\r\nbody\r\n");
  EXPECT_EQ(mails[1].data, "Subject: three\r\n\r\nbody\r\n");
  EXPECT_GE(mails[1].receivedAt, before);
  EXPECT_LE(mails[1].receivedAt, std::chrono::system_clock::now());
  EXPECT_TRUE(server.sessions().at(0).transcript.empty());
}

TEST(SmtpServer, OversizedMailIsRefusedAndTheConnectionGoesOn) {
  SmtpServer server;
  Conversation client(server.port());
  // With its line break this makes 1000 bytes, the longest text line SMTP allows. The loop stops
  // at 10486 lines, 10,486,000 bytes, just past 10 MiB (10,485,760).
  const std::string line(998, 'x');
  std::string huge;
  while (huge.size() <= (10u << 20)) huge += line + "\r\n";
  EXPECT_TRUE(client.sendMail(huge).starts_with("552"));
  EXPECT_TRUE(server.mails().empty());
  // The same connection is used again, so the refused message must have been read to its end.
  EXPECT_TRUE(client.sendMail("Subject: small\r\n\r\nbody\r\n").starts_with("250"));
  EXPECT_EQ(server.mails().size(), 1u);
}

}  // namespace
}  // namespace standins
