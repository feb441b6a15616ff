/*
 * Checks how a comma-separated text of words turns into the boolean members of an event's flags.
 * Each table case calls SetFlags once on a fresh event and compares the flags as one value; a
 * separate test calls it twice on the same event to show that marks add up.
 */
#include "events/event.hpp"

#include <gtest/gtest.h>

namespace {

// The input as a one-line escaped literal, for test names and failure messages.
std::string oneLine(std::string_view text) {
  const std::string printed = testing::PrintToString(std::string(text));
  return printed.substr(0, printed.find('\n'));
}

using events::EventFlags;

struct FlagCase {
  const char* text;
  EventFlags flags;
};

std::ostream& operator<<(std::ostream& out, const FlagCase& c) {
  return out << oneLine(c.text);
}

class SettingFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(SettingFlags, SetsTheNamedMarks) {
  events::Event event;
  event.SetFlags(GetParam().text);
  EXPECT_EQ(event.Flags, GetParam().flags) << "flags: " << GetParam().text;
}

// Takes pointers to members, so that a case names the marks it expects; a null second pointer
// means just one mark.
EventFlags with(bool EventFlags::*first, bool EventFlags::*second = nullptr) {
  EventFlags flags;
  flags.*first = true;
  if (second != nullptr) flags.*second = true;
  return flags;
}

// Letter case does not matter, an unknown word such as sold out sets nothing, and a repeated word
// counts once.
INSTANTIATE_TEST_SUITE_P(
    Words, SettingFlags,
    testing::Values(FlagCase{"XL , Uitverkocht", with(&EventFlags::XL, &EventFlags::Soldout)},
                    FlagCase{"sold out", {}}, FlagCase{"", {}}, FlagCase{",,", {}},
                    FlagCase{"tryout", with(&EventFlags::Tryout)},
                    FlagCase{"\tPREMIERE\t", with(&EventFlags::Premiere)},
                    FlagCase{"preview,preview", with(&EventFlags::Preview)},
                    FlagCase{"Solo,Duo", with(&EventFlags::Solo, &EventFlags::Duo)},
                    FlagCase{"x l,solo duo", {}},  // blanks inside a word are not stripped
                    FlagCase{"\nxl", {}}));        // only blanks and tabs are stripped

TEST(SettingFlags, NeverClearsAMark) {
  events::Event event;
  event.SetFlags("uitverkocht");
  event.SetFlags("xl");
  EXPECT_EQ(event.Flags, with(&EventFlags::Soldout, &EventFlags::XL));
}

}  // namespace
