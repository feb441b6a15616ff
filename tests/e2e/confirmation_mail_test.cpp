// Every paid order's confirmation mail is delivered, and only once: after a
// refusing mail server, under concurrent webhook calls, and after a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <thread>

#include "e2e/shop_site.hpp"
#include "preorder/confirmation_sender.hpp"
#include "support/log_capture.hpp"

namespace {

using testsupport::ShopSite;
using Rows = std::vector<std::vector<std::string>>;
using namespace std::chrono_literals;

// A reply in the 400 range is a temporary refusal in SMTP, so the site is expected to keep the
// mail and try again.
const std::map<standins::SmtpStep, std::string> kRefusing{
    {standins::SmtpStep::kRcptTo, "451 try again later"}};

using testsupport::eventually;

// One line for each mail, as attempts, sent and last error. "1|0|..." is one failed attempt with
// its error, and "2|1|" is a mail sent at the second attempt with the error cleared.
std::string confirmationState(ShopSite& shop) {
  Rows rows = shop.query(
      "SELECT attempts || '|' || (sent_at IS NOT NULL) || '|' || last_error FROM "
      "confirmation_mails "
      "ORDER BY id");
  std::string out;
  for (const auto& row : rows) out += row[0] + "\n";
  return out;
}

std::optional<testsupport::HttpAnswer> webhook(ShopSite& shop) {
  return shop.request("POST", "/preorder/webhook", "id=tr_1");
}

// An order whose payment the provider reports paid, and the first webhook call,
// refused by the mail server. Returns the order id.
std::string paidWhileTheServerRefuses(ShopSite& shop) {
  shop.smtp().setRefusals(kRefusing);
  EXPECT_EQ(shop.placeOrder(1)->status, 302);
  shop.payments().setStatus("tr_1", "paid");
  testsupport::LogCapture capture;
  EXPECT_FALSE(webhook(shop)) << "the request is abandoned";
  std::string log = capture.text();
  std::string orderId = shop.newestOrderId();
  EXPECT_NE(
      log.find(
          "Error send confirmation mail; mail number 1 could not be sent: 451 try again later; " +
          orderId),
      std::string::npos)
      << log;
  EXPECT_EQ(confirmationState(shop), "1|0|mail number 1 could not be sent: 451 try again later\n");
  return orderId;
}

TEST(ConfirmationMail, ProvidersRepeatDeliversARefusedMailOnceItIsDue) {
  ShopSite shop;
  std::string orderId = paidWhileTheServerRefuses(shop);
  shop.smtp().setRefusals({});
  ASSERT_EQ(webhook(shop)->status, 200);
  EXPECT_TRUE(shop.smtp().mails().empty()) << "the next attempt is not due for a minute";

  // The extra second puts the clock clearly past the due time instead of exactly on it.
  shop.clock().advance(preorder::kFirstRetryDelay + 1s);
  ASSERT_EQ(webhook(shop)->status, 200);
  ASSERT_EQ(webhook(shop)->status, 200);
  // The refused call woke the retry loop; on a busy machine its look at the
  // store may come only now, claim the attempt first and still be talking to
  // the mail server when the calls have been answered.
  ASSERT_TRUE(eventually([&] { return confirmationState(shop) == "2|1|\n"; })) << confirmationState(shop);
  auto mails = shop.smtp().mails();
  ASSERT_EQ(mails.size(), 1u);
  // The number after the order id counts the confirmations of that order, not the attempts: this
  // mail went out at the second attempt and is still .1.
  EXPECT_NE(mails[0].data.find("\r\nMessage-ID: <order-" + orderId + ".1@example.org>\r\n"),
            std::string::npos)
      << mails[0].data;
  EXPECT_NE(mails[0].data.find("\r\nDate: "), std::string::npos);
}

TEST(ConfirmationMail, RetryLoopDeliversWithDoublingDelaysAndNoRepeatCall) {
  ShopSite shop({}, {.fastRetryLoop = true});
  paidWhileTheServerRefuses(shop);
  // The wording differs from the first refusal, so the state awaited below can only come from the
  // second attempt. Waiting for it also keeps the next setRefusals from letting that attempt
  // succeed.
  shop.smtp().setRefusals({{standins::SmtpStep::kRcptTo, "452 still busy"}});
  shop.clock().advance(preorder::kFirstRetryDelay + 1s);
  ASSERT_TRUE(eventually([&] {
    return confirmationState(shop) == "2|0|mail number 1 could not be sent: 452 still busy\n";
  })) << confirmationState(shop);
  // The second failure waits twice as long: one more minute is not enough.
  shop.smtp().setRefusals({});
  shop.clock().advance(preorder::kFirstRetryDelay + 1s);
  // An empty mailbox proves something only after the loop has looked at the store with the new
  // time. With d for the first delay, d + 1s has passed since the second failure and 2d is needed;
  // the next step makes it 2d + 1s.
  ASSERT_TRUE(shop.clock().waitForRetryLook());
  EXPECT_TRUE(shop.smtp().mails().empty());
  shop.clock().advance(preorder::kFirstRetryDelay);
  ASSERT_TRUE(eventually([&] { return shop.smtp().mails().size() == 1; }));
  // The server has the mail before the site records it as sent, so the record needs a wait of its
  // own.
  ASSERT_TRUE(eventually([&] { return confirmationState(shop) == "3|1|\n"; }))
      << confirmationState(shop);
  shop.clock().advance(24h);
  ASSERT_TRUE(shop.clock().waitForRetryLook());
  EXPECT_EQ(shop.smtp().mails().size(), 1u) << "a sent mail is never sent again";
  EXPECT_EQ(webhook(shop)->status, 200);
  EXPECT_EQ(shop.smtp().mails().size(), 1u);
}

TEST(ConfirmationMail, RetryLoopGivesUpAfterThreeDays) {
  ShopSite shop({}, {.fastRetryLoop = true});
  std::string orderId = paidWhileTheServerRefuses(shop);
  testsupport::LogCapture capture;
  // The whole window passes in one step. The mail is then due, its second attempt is refused as
  // well, and no third is planned: due_at becomes NULL, and the log speaks of 2 attempts.
  shop.clock().advance(preorder::kRetryWindow);
  bool gaveUp = eventually(
      [&] { return shop.query("SELECT due_at IS NULL FROM confirmation_mails")[0][0] == "1"; });
  std::string log = capture.text();
  ASSERT_TRUE(gaveUp) << confirmationState(shop);
  EXPECT_NE(log.find("no further attempts after 2; " + orderId), std::string::npos) << log;
  // The server accepts mail from here on, so an empty mailbox at the end means that no attempt was
  // made, not that one was refused.
  shop.smtp().setRefusals({});
  shop.clock().advance(24h);
  EXPECT_EQ(webhook(shop)->status, 200);
  ASSERT_TRUE(shop.clock().waitForRetryLook());
  EXPECT_TRUE(shop.smtp().mails().empty()) << "given up: left to the operator";
}

TEST(ConfirmationMail, TwentyConcurrentCallsTurningPaidSendOneMail) {
  constexpr int kCalls = 20;
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  shop.payments().setStatus("tr_1", "paid");
  // Holds every thread until all twenty have started, so that the calls overlap instead of running
  // one after another.
  std::barrier start(kCalls);
  std::atomic<int> answered200{0};
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&] {
      start.arrive_and_wait();
      auto answer = webhook(shop);
      if (answer && answer->status == 200) ++answered200;
    });
  }
  for (auto& call : calls) call.join();
  EXPECT_EQ(answered200, kCalls);
  EXPECT_EQ(shop.smtp().mails().size(), 1u);
  // A single row with a single attempt: the other nineteen calls were answered 200 without trying
  // to send.
  EXPECT_EQ(confirmationState(shop), "1|1|\n");
}

TEST(ConfirmationMail, PaymentThatLeavesPaidAndComesBackIsConfirmedAgain) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  for (const char* status : {"paid", "charged_back", "paid"}) {
    shop.payments().setStatus("tr_1", status);
    ASSERT_EQ(webhook(shop)->status, 200) << status;
  }
  auto mails = shop.smtp().mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_NE(mails[1].data.find(".2@example.org>"), std::string::npos) << "a mail of its own";
  // Each return to paid adds a row with its own attempts, and the first row stays as it was.
  EXPECT_EQ(confirmationState(shop), "1|1|\n1|1|\n");
}

// The site runs in a child process so that it can be killed with SIGKILL while
// its webhook call waits on a mail server that never answers.
TEST(ConfirmationMail, KilledBetweenPaidAndTheMailTheRestartedSiteSendsIt) {
  testsupport::TempRoot root;
  standins::Certificates ca = standins::makeCertificates("test-ca");
  // The child forks before the fakes exist, so their addresses have to follow through ports. The
  // other pipe, ready, carries one byte back once the site is up and the CD is in the shop.
  int ports[2];
  int ready[2];
  ASSERT_EQ(::pipe(ports), 0);
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Single-threaded until here: the fakes start in the parent after the fork.
    std::uint16_t smtpPort = 0;
    // The child leaves with _exit, which skips the destructors and exit handlers it inherited from
    // the parent.
    if (::read(ports[0], &smtpPort, sizeof smtpPort) != sizeof smtpPort) ::_exit(3);
    std::string baseUrl(64, '\0');
    // The port has a fixed size and is read first, so what follows in the pipe is the URL. It
    // arrives in one short write, and the buffer is cut to the bytes received.
    ssize_t n = ::read(ports[0], baseUrl.data(), baseUrl.size());
    if (n <= 0) ::_exit(3);
    baseUrl.resize(static_cast<std::size_t>(n));
    testsupport::prepareShopRoot(root, smtpPort);
    testsupport::ShiftedClock clock;
    app::StartOptions options;
    options.clock = &clock;
    options.payments.baseUrl = baseUrl;
    options.payments.caFile = ca.caCertFile;
    app::Site site(root.path, web::Mode::Test, options);
    testsupport::addTheCd(root);
    if (::write(ready[1], "r", 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  standins::PaymentsApi payments(ca);
  standins::SmtpOptions hung;
  hung.silent = true;
  standins::SmtpServer silent(hung);
  std::uint16_t silentPort = silent.port();
  std::string baseUrl = payments.baseUrl();
  ASSERT_EQ(::write(ports[1], &silentPort, sizeof silentPort),
            static_cast<ssize_t>(sizeof silentPort));
  ASSERT_EQ(::write(ports[1], baseUrl.data(), baseUrl.size()),
            static_cast<ssize_t>(baseUrl.size()));
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  std::string socketPath = root.file("run/mirel.sock");
  auto post = [&](std::string_view target, std::string_view body) {
    testsupport::HttpClient client(socketPath);
    return client.request("POST", target, {{"Content-Type", "application/x-www-form-urlencoded"}},
                          body);
  };
  ASSERT_EQ(post("/preorder",
                 "product_count=1&name=Zo%C3%AB&email=zoe%40example.nl&address=Kade+1"
                 "&postcode=1011+AB&city=Amsterdam")
                ->status,
            302);
  payments.setStatus("tr_1", "paid");
  // The call blocks until the site is killed, so it needs a thread of its own while this one
  // watches the mail server.
  std::thread call([&] { EXPECT_FALSE(post("/preorder/webhook", "id=tr_1")); });
  bool waitingOnMail = eventually([&] { return !silent.sessions().empty(); });
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  call.join();
  // Checked only after the kill and the join, because a failed ASSERT returns at once, and
  // destroying a thread that is still joinable ends the whole test program.
  ASSERT_TRUE(waitingOnMail);

  standins::SmtpServer accepting;
  testsupport::prepareShopRoot(root, accepting.port());
  testsupport::ShiftedClock clock;
  // The killed attempt still holds its claim on the mail. Once the lease has run out, the
  // restarted site may claim it again.
  clock.advance(preorder::kAttemptLease + 1s);
  app::Site restarted(root.path, web::Mode::Test,
                      testsupport::shopStartOptions(payments, ca, clock, true));
  ASSERT_TRUE(eventually([&] { return accepting.mails().size() == 1; }));
  ASSERT_TRUE(clock.waitForRetryLook());
  EXPECT_EQ(accepting.mails().size(), 1u);
  EXPECT_TRUE(silent.mails().empty());
}

}  // namespace
