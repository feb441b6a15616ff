/*
 * Checks decodeCharRefs against a table: known references become UTF-8 text, while unknown names,
 * references without digits, zero, surrogates and numbers above U+10FFFF stay as written.
 */
#include "tmpl/internal/char_refs.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DecodeCharRefs, ReadsWhatABrowserWouldDecode) {
  const std::pair<const char*, const char*> cases[] = {
      {"jav&#x61;script:", "javascript:"},
      {"jav&#97script:", "javascript:"},           // ';' may be left out
      {"&quot;a&apos;&sol;&lpar;&colon;", "\"a'/(:"},
      {"x&Tab;y&nbsp;z", "x\ty\xC2\xA0z"},
      {"&#x20AC;&#128512;", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a & b &unknown; &#; &#x; &#0; &#xD800; &#x110000;", "a & b &unknown; &#; &#x; &#0; &#xD800; &#x110000;"},
      {"&amp&quot", "&amp&quot"},                 // a named reference needs its ';'
      {"tail&", "tail&"},
  };
  // The input is printed on a mismatch, as rows have no names.
  for (const auto& [text, want] : cases) EXPECT_EQ(tmpl::decodeCharRefs(text), want) << text;
}

}  // namespace
