/*
 * Checks that a strong tag is one quoted string that differs when the bytes do, and that an
 * If-None-Match value finds a tag by walking its list with weak comparison.
 */
#include "web/entity_tag.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EntityTag, StandsForTheBytes) {
  const std::string tag = web::strongEntityTag("<p>page</p>");
  EXPECT_EQ(tag, web::strongEntityTag("<p>page</p>")) << "the same bytes, the same tag";
  EXPECT_NE(tag, web::strongEntityTag("<p>Page</p>"));
  // A single NUL byte must not be taken for an empty body, as it would be if the bytes were read
  // as a C string.
  EXPECT_NE(web::strongEntityTag(""), web::strongEntityTag(std::string(1, '\0')));
  ASSERT_GE(tag.size(), 3u);
  EXPECT_EQ(tag.front(), '"');
  EXPECT_EQ(tag.back(), '"');
  // Searching from 1 skips the opening quote, so the next quote has to be the last character.
  EXPECT_EQ(tag.find('"', 1), tag.size() - 1) << "one quoted tag: " << tag;
}

TEST(EntityTag, IfNoneMatchNamesTheTag) {
  const std::string tag = "\"b-0123\"";
  const struct {
    const char* condition;
    bool names;
  } cases[] = {
      {"\"b-0123\"", true},
      {"*", true},
      {"W/\"b-0123\"", true},  // weak comparison
      {"\"a\", \"b-0123\"", true},
      {"\"a\",\t W/\"b-0123\" , \"c\"", true},
      {"", false},
      {"\"b-0124\"", false},
      {"\"b-0123", false},
      {"b-0123", false},
      {"\"a\", b-0123", false},
      {"\"b-0123\"x", true},  // the first tag of a list that then goes wrong still counts
      {"\"B-0123\"", false},
      {"W/", false},
      {", ,", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::noneMatchNames(c.condition, tag), c.names) << c.condition;
  }
}

}  // namespace
