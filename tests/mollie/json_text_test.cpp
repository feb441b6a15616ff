/*
 * Checks how a string is appended to existing output as a quoted JSON literal: what is escaped,
 * what passes through and how invalid UTF-8 is replaced.
 */
#include "mollie/internal/json_text.hpp"

#include <gtest/gtest.h>

namespace mollie {
namespace {

struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(JsonString, EscapesLikeTheProviderExpects) {
  const EscapeCase cases[] = {{"", R"("")"},
                              {"plain text 123", R"("plain text 123")"},
                              {"<a href=\"x\">&amp;</a>", R"("<a href=\"x\">&amp;</a>")"},
                              {"back\\slash/", R"("back\\slash/")"},
                              {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
                              {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
                              {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5",
                               "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
                              {"a\xE2\x80\xA8"
                               "b\xE2\x80\xA9",
                               R"("a\u2028b\u2029")"},
                              {"bad \xFF byte", R"("bad \ufffd byte")"},
                              {"cut \xE2\x82", R"("cut \ufffd\ufffd")"},
                              {"overlong \xC0\xAF", R"("overlong \ufffd\ufffd")"},
                              {"surrogate \xED\xA0\x80", R"("surrogate \ufffd\ufffd\ufffd")"}};
  for (const EscapeCase& c : cases) {
    // The leading "x" proves that the function appends and keeps what was already there.
    std::string out = "x";
    appendJsonString(out, c.input);
    EXPECT_EQ(out, "x" + c.expected) << "input: " << testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace mollie
