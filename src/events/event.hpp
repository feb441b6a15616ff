#pragma once
// One show of a tour and its marks.
#include <string>
#include <string_view>

#include "events/my_time.hpp"

namespace events {

// The marks of a show; all false unless set.
struct EventFlags {
  bool Soldout = false;
  bool Tryout = false;
  bool Premiere = false;
  bool Preview = false;
  bool XL = false;
  bool Solo = false;
  bool Duo = false;

  friend bool operator==(const EventFlags&, const EventFlags&) = default;
};

struct Event {
  MyTime Date;  // midnight UTC of the show's day
  std::string Venue;
  std::string City;
  std::string Link;  // as written in the file
  EventFlags Flags;
  // The show's name in addresses and calendars: date and town, "2035-10-04-utrecht",
  // with "-2", "-3" for later shows of the same date and town in the file. Edits
  // of other records leave it as it is. Set by parseTour.
  std::string Slug;

  // Sets the marks named in `flags`, words separated by ",": each word is
  // lower-cased and stripped of blanks and tabs, then matched against
  // "uitverkocht", "tryout", "premiere", "preview", "xl", "solo", "duo".
  // Other words are ignored; marks are never cleared.
  void SetFlags(std::string_view flags);
};

}  // namespace events
