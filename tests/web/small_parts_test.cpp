/*
 * Pins down small server helpers with literal inputs and expected outputs: the accept retry delay,
 * mode parsing and request-target splitting. The mode is tested twice, first as plain text and
 * then through the process environment. That second test changes state shared by the whole test
 * process, so it unsets the variable at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "web/internal/server_loops.hpp"
#include "web/mode.hpp"
#include "web/request_target.hpp"

namespace {

TEST(AcceptBackoff, DoublesFromFiveMillisecondsToOneSecond) {
  std::vector<std::string> shown;
  std::chrono::milliseconds delay{0};
  for (int i = 0; i < 10; ++i) {
    // Each result is the next input: 0 gives 5, 5 gives 10, and so on to 640, whose double, 1280,
    // is capped at 1000 and stays there.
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
  // Matching is case-sensitive, and unknown text yields nullopt rather than a default.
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
    // Unset needs its own branch because setenv takes a string, not null.
    if (c.value == nullptr) {
      ::unsetenv("MIREL_MODE");
    } else {
      ::setenv("MIREL_MODE", c.value, 1);
    }
    base::Result<web::Mode, std::string> mode = web::modeFromEnvironment();
    ASSERT_EQ(mode.ok(), c.mode.has_value()) << (c.value ? c.value : "unset");
    if (c.mode) {
      EXPECT_EQ(mode.value(), *c.mode);
    } else {
      // A refused value explains itself, naming what was read.
      EXPECT_NE(mode.error().find("\"bogus\""), std::string::npos) << mode.error();
    }
  }
  ::unsetenv("MIREL_MODE");
}

TEST(RequestTarget, SplitsAndDecodes) {
  struct Case {
    const char* target;
    const char* path;
    const char* query;
  };
  // The path is decoded, so %2F becomes a slash, while the query keeps %20 raw. A plus stays a
  // plus, and an absolute target loses scheme and host.
  for (const Case& c : {Case{"/albums/a%2Fb?x=%20&y", "/albums/a/b", "x=%20&y"},
                        Case{"http://host:8080/sola-mira", "/sola-mira", ""}, Case{"/a+b", "/a+b", ""}}) {
    base::Result<web::RequestTarget, std::string> split = web::splitTarget(c.target);
    ASSERT_TRUE(split) << c.target;
    EXPECT_EQ(split.value().path, c.path);
    EXPECT_EQ(split.value().rawQuery, c.query);
  }
  // An escape needs two hex digits; this one ends after the first.
  base::Result<web::RequestTarget, std::string> bad = web::splitTarget("/a%2");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "bad percent-escape \"%2\"");
}

}  // namespace
