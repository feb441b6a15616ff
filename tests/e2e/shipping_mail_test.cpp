// The operator ships an order with mirel-orders while the site runs: the buyer
// gets one "onderweg" mail through the mail server of the settings, and when
// that server refuses, the site's retry loop delivers the mail later, once.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/shop_site.hpp"
#include "preorder/confirmation_sender.hpp"
#include "support/process.hpp"

namespace {

using testsupport::ShopSite;
using namespace std::chrono_literals;

using testsupport::eventually;

// exitCode stays -1 when the tool did not end in time, so a test that expects 0 fails on a hang
// too.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built tool as a process of its own beside the site, which lives in the test's process;
// they meet through the shared root folder. Output is read after the wait, so a finished run is
// seen whole.
ToolRun ordersTool(const std::vector<std::string>& args) {
  testsupport::Process tool(std::string(MIREL_BUILD_DIR) + "/mirel-orders", args);
  ToolRun run;
  if (auto exit = tool.wait(60s)) run.exitCode = exit->exitCode;
  run.out = tool.out();
  run.err = tool.err();
  return run;
}

// A paid order whose confirmation went out; returns its id.
std::string paidAndConfirmed(ShopSite& shop) {
  // Works only as the first order of a fresh shop: the payment id tr_1 is fixed and the mail count
  // must be exactly one. EXPECT is used because a fatal gtest assertion cannot stand in a function
  // that returns a value.
  EXPECT_EQ(shop.placeOrder(1)->status, 302);
  shop.payments().setStatus("tr_1", "paid");
  EXPECT_EQ(shop.request("POST", "/preorder/webhook", "id=tr_1")->status, 200);
  EXPECT_TRUE(eventually([&] { return shop.smtp().mails().size() == 1; }));
  return shop.newestOrderId();
}

TEST(ShippingMail, ShipTellsTheBuyerOnceWithTheTrackCode) {
  ShopSite shop;
  const std::string order = paidAndConfirmed(shop);
  const ToolRun run = ordersTool({shop.root().path, "--ship", order, "--track", "3SMIREL42"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("the buyer has been told"), std::string::npos) << run.out;
  const std::vector<standins::ReceivedMail> mails = shop.smtp().mails();
  // Mail 0 is the confirmation and mail 1 the shipping mail. The size is asserted first because
  // mails[1] is read next.
  ASSERT_EQ(mails.size(), 2u);
  const standins::ReceivedMail& mail = mails[1];
  EXPECT_EQ(mail.recipients.front(), testsupport::kBuyerEmail);
  EXPECT_NE(mail.data.find("Subject: Je cd van Mirel Dassveld is onderweg"), std::string::npos) << mail.data;
  EXPECT_NE(mail.data.find("3SMIREL42"), std::string::npos) << mail.data;
  // The empty kind is the confirmation. Both rows must have sent_at filled, as a row without it
  // would still be owed.
  EXPECT_EQ(shop.query("SELECT kind, sent_at IS NOT NULL FROM confirmation_mails ORDER BY id"),
            (std::vector<std::vector<std::string>>{{"", "1"}, {"shipped", "1"}}));
  // That no third mail comes can only be seen by leaving time for one.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(shop.smtp().mails().size(), 2u) << "the site's retry loop does not send it again";
}

TEST(ShippingMail, ARefusedShippingMailIsDeliveredByTheSitesRetryLoop) {
  ShopSite shop({}, {.fastRetryLoop = true});
  const std::string order = paidAndConfirmed(shop);
  // Set only now, so that the confirmation got through. A 451 is a temporary SMTP refusal: the
  // order counts as shipped, the tool ends with 0 and the mail stays owed.
  shop.smtp().setRefusals({{standins::SmtpStep::kRcptTo, "451 try again later"}});
  const ToolRun run = ordersTool({shop.root().path, "--ship", order});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("the mail to the buyer is owed"), std::string::npos) << run.out;
  // Lifted before the clock moves; the other way round, the retry could be refused again and put
  // off further.
  shop.smtp().setRefusals({});
  // One second past the first delay makes the mail due. The fast loop then notices it without a
  // real wait.
  shop.clock().advance(preorder::kFirstRetryDelay + 1s);
  ASSERT_TRUE(eventually([&] { return shop.smtp().mails().size() == 2; }));
  EXPECT_NE(shop.smtp().mails()[1].data.find("onderweg"), std::string::npos);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(shop.smtp().mails().size(), 2u);
}

}  // namespace
