/*
 * Checks by value how the accept delay grows, how a mode is read from text or from MIREL_MODE, and
 * how a request target splits into path and query. The environment test changes the whole process
 * and ends by unsetting MIREL_MODE, so a value set beforehand is lost.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "web/internal/accept_backoff.hpp"
#include "web/mode.hpp"
#include "web/request_target.hpp"

namespace {

TEST(AcceptBackoff, DoublesFromFiveMillisecondsToOneSecond) {
  std::vector<std::string> shown;
  std::chrono::milliseconds delay{0};
  for (int i = 0; i < 10; ++i) {
    // Each result feeds the next call: zero gives 5ms, and 640ms gives 1s, not 1280ms. The tenth
    // step shows that the cap holds.
    delay = web::nextAcceptDelay(delay);
    shown.push_back(web::formatDelay(delay));
  }
  std::vector<std::string> expected = {"5ms", "10ms", "20ms", "40ms", "80ms", "160ms", "320ms", "640ms", "1s", "1s"};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(web::nextAcceptDelay(std::chrono::milliseconds{0}), web::kFirstAcceptDelay);
}

TEST(Mode, ParsesTheThreeValues) {
  EXPECT_EQ(web::parseMode(""), web::Mode::Debug);
  EXPECT_EQ(web::parseMode("debug"), web::Mode::Debug);
  EXPECT_EQ(web::parseMode("release"), web::Mode::Release);
  EXPECT_EQ(web::parseMode("test"), web::Mode::Test);
  // Matching is case-sensitive, and unknown text gives no mode instead of the Debug that empty
  // text gets.
  EXPECT_EQ(web::parseMode("Release"), std::nullopt);
  std::string message = web::unknownModeMessage("prod");
  for (const char* part : {"\"prod\"", "debug", "release", "test", "MIREL_MODE"}) {
    EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

TEST(Mode, ReadsTheEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<web::Mode> mode;
  };
  for (const Case& c : {Case{nullptr, web::Mode::Debug}, Case{"release", web::Mode::Release},
                        Case{"bogus", std::nullopt}}) {
    // A null value cannot go to setenv, so it selects unsetenv; the final 1 overwrites what an
    // earlier case left.
    if (c.value == nullptr) {
      ::unsetenv("MIREL_MODE");
    } else {
      ::setenv("MIREL_MODE", c.value, 1);
    }
    std::string error;
    EXPECT_EQ(web::modeFromEnvironment(error), c.mode) << (c.value ? c.value : "unset");
    // Only a refused value explains itself, naming what was read.
    EXPECT_EQ(error.empty(), c.mode.has_value()) << error;
    if (!c.mode) {
      EXPECT_NE(error.find("\"bogus\""), std::string::npos) << error;
    }
  }
  ::unsetenv("MIREL_MODE");
}

TEST(RequestTarget, SplitsAndDecodes) {
  std::string path, query;
  // Only the path is decoded: %2F becomes a slash, while %20 stays as written in the query.
  ASSERT_TRUE(web::splitTarget("/albums/a%2Fb?x=%20&y", path, query));
  EXPECT_EQ(path, "/albums/a/b");
  EXPECT_EQ(query, "x=%20&y");
  // The query still holds "x=%20&y" here, so this also proves that a target without one clears it.
  ASSERT_TRUE(web::splitTarget("http://host:8080/sola-mira", path, query));
  EXPECT_EQ(path, "/sola-mira");
  EXPECT_EQ(query, "");
  ASSERT_TRUE(web::splitTarget("/a+b", path, query));
  EXPECT_EQ(path, "/a+b");
  // An escape cut short after one digit fails the split.
  EXPECT_FALSE(web::splitTarget("/a%2", path, query));
}

}  // namespace
