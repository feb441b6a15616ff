#include "tmpl/value.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "records.hpp"
#include "tmpl/reflect.hpp"

namespace {

using tmpl::List;
using tmpl::Map;
using tmpl::Value;

TEST(Value, TruthOfEachKind) {
  const std::vector<tmpltest::Song> noSongs;
  const std::vector<std::string> lines{"x"};
  const std::pair<Value, bool> cases[] = {
      {Value(), false},          {Value(false), false},        {Value(true), true},
      {Value(0), false},         {Value(-1), true},            {Value(""), false},
      {Value("0"), true},        {Value(List{}), false},       {Value(List{Value()}), true},
      {Value(Map{}), false},     {tmpl::borrowList(noSongs), false}, {tmpl::borrowList(lines), true},
      {tmpl::borrow(tmpltest::Day{}), true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].first.truthy(), cases[i].second) << "case " << i;
  }
}

TEST(Value, BorrowedMembersPointIntoTheRecord) {
  const tmpltest::Album album = tmpltest::sampleAlbum();
  const Value v = tmpl::borrow(album);
  const Value name = v.readMember(*v.recordType().find("Name"), {}).value();
  EXPECT_EQ(name.text().data(), album.Name.data());
  const Value songs = v.readMember(*v.recordType().find("Songs"), {}).value();
  ASSERT_EQ(songs.listSize(), 2u);
  const Value first = songs.listAt(0);
  EXPECT_EQ(first.object(), &album.Songs[0]);
}

TEST(Value, SharedRecordKeepsItsMembersAlive) {
  Value title;
  {
    auto song = std::make_shared<const tmpltest::Song>(tmpltest::Song{std::string(64, 'k'), "p", 1, {}});
    const Value shared = tmpl::share(song);
    title = shared.readMember(*shared.recordType().find("Title"), {}).value();
  }
  EXPECT_EQ(title.text(), std::string(64, 'k'));
}

TEST(Value, OwnedListElementsKeepTheListAlive) {
  Value element;
  {
    const Value list(List{Value(std::string(64, 'e'))});
    element = list.listAt(0);
  }
  EXPECT_EQ(element.text(), std::string(64, 'e'));
}

TEST(Value, MapFindsEveryKeyAndOnlyThose) {
  // Small and large maps are searched differently; both must agree.
  for (const int size : {3, 40}) {
    Map m;
    for (int i = 0; i < size; ++i) m["k" + std::to_string(i * 7)] = i;
    const Value v(m);
    for (int i = 0; i < size; ++i) {
      Value found;
      ASSERT_TRUE(v.mapFind("k" + std::to_string(i * 7), found)) << size << " " << i;
      EXPECT_EQ(found.integer(), i);
    }
    Value missing;
    EXPECT_FALSE(v.mapFind("k1", missing)) << size;
    EXPECT_FALSE(v.mapFind("k", missing)) << size;
  }
}

// Reading a value as another kind than it holds is a caller bug that every
// build stops at once, instead of reading the wrong part of the payload.
TEST(ValueDeathTest, AccessorOfAnotherKindIsStopped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<const char*, std::function<void()>> misuses[] = {
      {"integer of a text", [] { static_cast<void>(Value("7").integer()); }},
      {"text of an integer", [] { static_cast<void>(Value(7).text()); }},
      {"boolean of nil", [] { static_cast<void>(Value().boolean()); }},
      {"list size of a map", [] { static_cast<void>(Value(Map{}).listSize()); }},
      {"map size of a list", [] { static_cast<void>(Value(List{}).mapSize()); }},
      {"record type of a text", [] { static_cast<void>(Value("x").recordType()); }},
  };
  for (const auto& [name, misuse] : misuses) {
    EXPECT_DEATH(misuse(), "read as Kind::") << name;
  }
}

}  // namespace
