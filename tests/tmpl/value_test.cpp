#include "tmpl/value.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records.hpp"
#include "tmpl/reflect.hpp"

namespace {

using tmpl::List;
using tmpl::Map;
using tmpl::Value;

// An empty text, list or map is false whatever its origin. A text of "0" is true because it is not
// empty, and a list holding one nil is true because its length counts, not its elements.
TEST(Value, TruthOfEachKind) {
  // Both vectors are named locals because the borrowed lists refer to them while the loop below
  // runs.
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

// The keys step by 7, as in k0, k7, k14. So "k1" is a prefix of a stored key and "k" a prefix of
// each, yet neither is stored; a search matching prefixes would fail here at both sizes.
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

TEST(Value, MapTellsKeysApartThatDifferInOneByte) {
  // Keys shorter than eight bytes are told apart by their signatures alone;
  // longer ones, whose signatures hold only their first bytes, by their texts.
  for (const std::size_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 24}) {
    const std::string key(length, 'k');
    for (std::size_t at = 0; at < length; ++at) {
      std::string twin = key;
      twin[at] = 'q';
      const Value alone(Map{{key, 1}});
      Value found;
      EXPECT_FALSE(alone.mapFind(twin, found)) << length << " " << at;
      const Value both(Map{{key, 1}, {twin, 2}});
      ASSERT_TRUE(both.mapFind(twin, found)) << length << " " << at;
      EXPECT_EQ(found.integer(), 2) << length << " " << at;
      ASSERT_TRUE(both.mapFind(key, found)) << length << " " << at;
      EXPECT_EQ(found.integer(), 1) << length << " " << at;
    }
  }
  // Lengths that agree in the signature's one byte for them, with the same first bytes.
  const std::string shorter(8, 'k'), longer(264, 'k');
  const Map m{{shorter, 1}, {longer, 2}};
  ASSERT_NE(m.find(longer), nullptr);
  EXPECT_EQ(m.find(longer)->integer(), 2);
  ASSERT_NE(m.find(shorter), nullptr);
  EXPECT_EQ(m.find(shorter)->integer(), 1);
  EXPECT_EQ((Map{{shorter, 1}}.find(longer)), nullptr);
  // A key 256 bytes longer than a short one, with the first bytes that give
  // the same signature: it is another key.
  const std::string folded = "abc" + std::string(1, 'b' | 'd') + "cde" + std::string(254, 'x');
  EXPECT_EQ((Map{{folded, 1}}.find("abcde")), nullptr);
  EXPECT_EQ((Map{{"abcde", 1}}.find(folded)), nullptr);
}

TEST(Value, MapLookUpAtAGuessFindsTheKeyWhereverItIs) {
  // A guess is where a key was found in another map: right, wrong, past the
  // end, or no position at all, the key is found and the guess set to it.
  for (const int size : {5, 40}) {
    Map m;
    for (int i = 0; i < size; ++i) m["k" + std::to_string(100 + i)] = i;
    const Value v(m);
    const int wanted = 3;
    const std::string text = "k" + std::to_string(100 + wanted);
    const tmpl::MapKey key(text);
    for (const std::size_t guess : {std::size_t{3}, std::size_t{0}, std::size_t{4}, std::size_t(size),
                                    std::size_t{1} << 40}) {
      std::size_t position = guess;
      Value found;
      ASSERT_TRUE(v.mapFind(key, position, found)) << size << " " << guess;
      EXPECT_EQ(found.integer(), wanted) << size << " " << guess;
      EXPECT_EQ(position, std::size_t{wanted}) << size << " " << guess;
    }
    std::size_t position = 2;
    Value missing;
    EXPECT_FALSE(v.mapFind(tmpl::MapKey("k99"), position, missing)) << size;
    EXPECT_EQ(position, std::size_t{2}) << size;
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
