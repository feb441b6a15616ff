/*
 * Pins down the text csvField and csvRecord produce: quotes only around a comma, semicolon, quote
 * or line break, and inner quotes doubled.
 */
#include "tools/internal/order_output.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Anna de Vries", "Anna de Vries"},
      {" blanks kept ", " blanks kept "},
      {"Zoë", "Zoë"},
      {"Vos, Jan", "\"Vos, Jan\""},
      {"Vos; Jan", "\"Vos; Jan\""},
      {"Jan \"de Zanger\"", "\"Jan \"\"de Zanger\"\"\""},
      {"\"", "\"\"\"\""},
      {"regel\r\nregel", "\"regel\r\nregel\""},
      {"regel\nregel", "\"regel\nregel\""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tools::csvField(input), expected) << input;
}

TEST(CsvRecord, JoinsWithCommasAndEndsWithCrLf) {
  // The empty last field shows only as the comma before it, and a record of one empty field is a
  // bare line end.
  EXPECT_EQ(tools::csvRecord({"a", "b,c", ""}), "a,\"b,c\",\r\n");
  EXPECT_EQ(tools::csvRecord({""}), "\r\n");
}

}  // namespace
