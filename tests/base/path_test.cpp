/*
 * Checks how base::joinPath and base::cleanPath tidy a path as text; no file or folder is set up
 * for it.
 */
#include "base/path.hpp"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
  const char* root;
  const char* relative;
  const char* joined;
};

TEST(JoinPath, CleansLexically) {
  // A ".." removes the part before it, so "a/b" and "../c" give "a/c"; at "/" it vanishes, and at
  // the start of a relative path it stays. Two empty parts join to "", while cleanPath("") gives
  // ".".
  const JoinCase cases[] = {
      {"/var/www/mirelnew", "data/config/config.yaml", "/var/www/mirelnew/data/config/config.yaml"},
      {"/var/www/mirelnew/", "data/config/config.yaml", "/var/www/mirelnew/data/config/config.yaml"},
      {"/var/./www//mirelnew/.", "run/mirel.sock", "/var/www/mirelnew/run/mirel.sock"},
      {"site", "./data/albums/", "site/data/albums"},
      {"", "data/config/config.yaml", "data/config/config.yaml"},
      {"", "", ""},
      {"a/b", "../c", "a/c"},
      {"/", "..", "/"},
      {"..", "x", "../x"},
      {"root", "", "root"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::joinPath(c.root, c.relative), c.joined) << c.root << " + " << c.relative;
  }
}

TEST(CleanPath, EmptyIsDot) {
  EXPECT_EQ(base::cleanPath(""), ".");
  EXPECT_EQ(base::cleanPath("a/.."), ".");
  EXPECT_EQ(base::cleanPath("//a//b/"), "/a/b");
}

}  // namespace
