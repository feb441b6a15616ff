/*
 * Checks how a buyer's order form is judged: which mail addresses can be used, and which refusal a
 * whole form gets. emailFault gives an empty text for a usable address and otherwise the reason.
 * orderRefusal works in stages, so a wrong count hides an empty city, and the address is judged
 * once the required fields are filled.
 */
#include "preorder/internal/order_form.hpp"

#include <gtest/gtest.h>


namespace {

using preorder::emailFault;

// An address of exactly `size` bytes with a local part of `local` bytes.
std::string addressOf(std::size_t local, std::size_t size) {
  // Every tenth byte is a dot, which keeps the labels at nine letters, so that only the length
  // under test can be at fault. addressOf(10, 254) gets a domain of 243 bytes.
  std::string domain;
  while (domain.size() + local + 1 < size) domain += (domain.size() % 10 == 9) ? '.' : 'd';
  // A domain of 20 bytes, say, would end in a dot. back() needs at least one byte, so `size` must
  // exceed `local` + 1.
  if (domain.back() == '.') domain.back() = 'd';
  return std::string(local, 'z') + "@" + domain;
}

TEST(BuyerEmail, UsableAddresses) {
  for (const std::string& email : {std::string("zoe@example.nl"), std::string("zo\xC3\xAB@voorbeeld.nl"),
                                   std::string("a.b+c@sub.example.org"), addressOf(64, 80),
                                   addressOf(10, 254)}) {
    EXPECT_EQ(emailFault(email), "") << email;
  }
}

TEST(BuyerEmail, UnusableAddressesAndWhy) {
  // The two long addresses are one byte past the longest accepted above: 65 against 64 for the
  // local part, 255 against 254 for the whole.
  const std::pair<std::string, std::string_view> cases[] = {
      {"zoe", preorder::kEmailMalformed},
      {"zoe@", preorder::kEmailMalformed},
      {"@example.nl", preorder::kEmailMalformed},
      {"zoe..x@example.nl", preorder::kEmailMalformed},
      {"zoe@example.nl\r\n", preorder::kEmailMalformed},
      {"zoe@example.nl\nBcc: x@example.org", preorder::kEmailMalformed},
      {" zoe@example.nl", preorder::kEmailMalformed},
      {"Zo\xC3\xAB <zoe@example.nl>", preorder::kEmailMalformed},
      {"zoe@example.nl (Zo\xC3\xAB)", preorder::kEmailMalformed},
      {"zoe@example.nl, x@example.org", preorder::kEmailMalformed},
      {"\"zoe\"@example.nl", preorder::kEmailQuoted},
      {"\"a> NOTIFY=SUCCESS ORCPT=rfc822;x@example.org <\"@example.org", preorder::kEmailQuoted},
      {addressOf(65, 80), preorder::kEmailTooLong},
      {addressOf(10, 255), preorder::kEmailTooLong},
  };
  for (const auto& [email, why] : cases) EXPECT_EQ(emailFault(email), why) << email;
}

TEST(OrderRefusal, CountFirstThenEveryEmptyFieldThenTheAddress) {
  preorder::OrderForm good{2, "Zo\xC3\xAB", "zoe@example.nl", "Kade 1", "1011 AB", "Amsterdam", ""};
  EXPECT_FALSE(preorder::orderRefusal(good).refused());

  preorder::OrderForm noCopies = good;
  noCopies.count = 0;
  noCopies.city.clear();
  preorder::Refusal refusal = preorder::orderRefusal(noCopies);
  EXPECT_EQ(refusal.message, preorder::kTooFewCopies);
  ASSERT_EQ(refusal.faults.size(), 1u);
  EXPECT_EQ(refusal.faults[0].field, preorder::kCountField);

  // White space counts as empty. The last field is blank too, as in the good form, and is not
  // reported.
  preorder::OrderForm blanks{1, " ", "", "\t", "", " \r\n", ""};
  refusal = preorder::orderRefusal(blanks);
  EXPECT_EQ(refusal.message, preorder::kAllFieldsRequired);
  std::vector<std::string_view> fields;
  for (const auto& fault : refusal.faults) fields.push_back(fault.field);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"name", "email", "address", "postcode", "city"}));

  preorder::OrderForm badEmail = good;
  badEmail.email = "zoe";
  refusal = preorder::orderRefusal(badEmail);
  EXPECT_EQ(refusal.message, preorder::kEmailUnusable);
  ASSERT_EQ(refusal.faults.size(), 1u);
  EXPECT_EQ(refusal.faults[0].field, "email");
}

}  // namespace
