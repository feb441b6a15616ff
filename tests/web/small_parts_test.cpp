#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "web/accept_backoff.hpp"
#include "web/mode.hpp"
#include "web/request_target.hpp"

namespace {

TEST(AcceptBackoff, DoublesFromFiveMillisecondsToOneSecond) {
  std::vector<std::string> shown;
  std::chrono::milliseconds delay{0};
  for (int i = 0; i < 10; ++i) {
    delay = web::nextAcceptDelay(delay);
    shown.push_back(web::formatDelay(delay));
  }
  std::vector<std::string> expected = {"5ms", "10ms", "20ms", "40ms", "80ms", "160ms", "320ms", "640ms", "1s", "1s"};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(web::nextAcceptDelay(std::chrono::milliseconds{0}), web::kFirstAcceptDelay);
}

TEST(AcceptBackoff, TemporaryErrors) {
  for (int e : {EMFILE, ENFILE, ENOBUFS, ENOMEM, ECONNABORTED, EINTR}) EXPECT_TRUE(web::isTemporaryAcceptError(e)) << e;
  for (int e : {EBADF, EINVAL, ENOTSOCK}) EXPECT_FALSE(web::isTemporaryAcceptError(e)) << e;
}

TEST(Mode, ParsesTheThreeValues) {
  EXPECT_EQ(web::parseMode(""), web::Mode::Debug);
  EXPECT_EQ(web::parseMode("debug"), web::Mode::Debug);
  EXPECT_EQ(web::parseMode("release"), web::Mode::Release);
  EXPECT_EQ(web::parseMode("test"), web::Mode::Test);
  EXPECT_EQ(web::parseMode("Release"), std::nullopt);
  std::string message = web::unknownModeMessage("prod");
  for (const char* part : {"\"prod\"", "debug", "release", "test", "MIREL_MODE"}) {
    EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

TEST(Mode, ReadsTheEnvironment) {
  std::string error;
  ::unsetenv("MIREL_MODE");
  EXPECT_EQ(web::modeFromEnvironment(error), web::Mode::Debug);
  ::setenv("MIREL_MODE", "bogus", 1);
  EXPECT_EQ(web::modeFromEnvironment(error), std::nullopt);
  EXPECT_EQ(error, web::unknownModeMessage("bogus"));
}

TEST(RequestTarget, SplitsAndDecodes) {
  std::string path, query;
  ASSERT_TRUE(web::splitTarget("/albums/a%2Fb?x=%20&y", path, query));
  EXPECT_EQ(path, "/albums/a/b");
  EXPECT_EQ(query, "x=%20&y");
  ASSERT_TRUE(web::splitTarget("http://host:8080/sola-mira", path, query));
  EXPECT_EQ(path, "/sola-mira");
  EXPECT_EQ(query, "");
  ASSERT_TRUE(web::splitTarget("/a+b", path, query));
  EXPECT_EQ(path, "/a+b");
  EXPECT_FALSE(web::splitTarget("/a%2", path, query));
}

}  // namespace
