/*
 * Checks the text form of base::Uuid in both directions: random ids are written out, examined
 * character by character and parsed back, and near misses of the canonical form must be refused.
 */
#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Uuid, RandomIdsAreVersion4InCanonicalText) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto made = base::newRandomUuid();
    ASSERT_TRUE(made.ok());
    std::string text = made.value().text();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[13], '-');
    EXPECT_EQ(text[18], '-');
    EXPECT_EQ(text[23], '-');
    EXPECT_EQ(text[14], '4') << text;
    // The variant's two top bits are 10, which leaves 8, 9, a or b as this digit.
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
    EXPECT_EQ(base::Uuid::parse(text), made.value());
    seen.insert(text);
  }
  // A repeated id would leave the set smaller than the number of rounds.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, ParseAcceptsOnlyTheCanonicalForm) {
  const char* rejected[] = {
      "",
      "0f8fad5b-d9cb-469f-a165-70867728950",     // one digit short
      "0F8FAD5B-D9CB-469F-A165-70867728950E",    // upper case
      "{0f8fad5b-d9cb-469f-a165-70867728950e}",  // braces
      " 0f8fad5b-d9cb-469f-a165-70867728950e",   // blank
      "0f8fad5bd-9cb-469f-a165-70867728950e",    // dash misplaced
      "0f8fad5b-d9cb-469f-a165-70867728950g",    // not hexadecimal
  };
  for (const char* text : rejected) EXPECT_FALSE(base::Uuid::parse(text)) << text;
  auto id = base::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  ASSERT_TRUE(id);
  // Bytes follow the order of the text: the first pair "0f" is byte 0, the last pair "0e" byte 15.
  EXPECT_EQ(id->bytes[0], 0x0f);
  EXPECT_EQ(id->bytes[15], 0x0e);
  EXPECT_FALSE(id->isNil());
  EXPECT_TRUE(base::Uuid{}.isNil());
}

}  // namespace
