/*
 * Supplies the data that several template tests render. An Album holds Songs and a Day, a
 * tmpl::Reflect specialisation for each struct sets the names by which templates reach its
 * members, and sampleAlbum fills in the values that expected outputs repeat. A specialisation must
 * be declared before code that would instantiate it, so keep them in this header beside the
 * structs.
 */
#pragma once
// Small records standing for the site's content types, described for templates.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tmpl/reflect.hpp"

namespace tmpltest {

struct Day {
  int year = 0;
  int month = 0;
  std::string Format() const { return std::to_string(month) + "/" + std::to_string(year); }
  // Appends to out instead of returning a text. The angle brackets make escaping visible: 2024
  // gives "<2024>".
  void appendLabel(std::string& out) const { out += "<" + std::to_string(year) + ">"; }
  // A piped value arrives as the last argument: "m" piped into "Shift 1" on 2024 gives "2025m".
  std::string Shift(std::int64_t by, std::string_view unit) const {
    return std::to_string(year + by) + std::string(unit);
  }
};

struct Song {
  std::string Title;
  std::string Path;
  std::int64_t NR = 0;
  std::vector<std::string> Lyrics;
};

struct Album {
  std::string Name;
  std::vector<Song> Songs;
  std::map<std::string, std::string> Links;
  Day Release;
  std::shared_ptr<const Song> Single;
};

}  // namespace tmpltest

template <>
struct tmpl::Reflect<tmpltest::Day> {
  static constexpr std::string_view kName = "Day";
  static void describe(tmpl::RecordBuilder<tmpltest::Day>& r) {
    // The month has no field of its own; templates see it through Format.
    r.field("Year", &tmpltest::Day::year)
        .method("Format", &tmpltest::Day::Format)
        .textMethod("Label", &tmpltest::Day::appendLabel)
        .method("Shift", &tmpltest::Day::Shift);
  }
};

template <>
struct tmpl::Reflect<tmpltest::Song> {
  static constexpr std::string_view kName = "Song";
  static void describe(tmpl::RecordBuilder<tmpltest::Song>& r) {
    // Shout has no member behind it: the lambda builds the text from Title.
    r.field("Title", &tmpltest::Song::Title)
        .field("Path", &tmpltest::Song::Path)
        .field("NR", &tmpltest::Song::NR)
        .field("Lyrics", &tmpltest::Song::Lyrics)
        .field("Shout", [](const tmpltest::Song& s) { return s.Title + "!"; });
  }
};

template <>
struct tmpl::Reflect<tmpltest::Album> {
  static constexpr std::string_view kName = "Album";
  static void describe(tmpl::RecordBuilder<tmpltest::Album>& r) {
    r.field("Name", &tmpltest::Album::Name)
        .field("Songs", &tmpltest::Album::Songs)
        .field("Links", &tmpltest::Album::Links)
        .field("Release", &tmpltest::Album::Release)
        .field("Single", &tmpltest::Album::Single);
  }
};

namespace tmpltest {

inline Album sampleAlbum() {
  Album a;
  a.Name = "Rood Licht";
  a.Songs = {Song{"Zonder Jou", "zonder-jou", 3, {"een", "twee"}}, Song{"Kade", "kade", 7, {}}};
  // The std::map orders its keys, so a range meets "apple" before "spotify".
  a.Links = {{"spotify", "https://s.example/a"}, {"apple", "https://a.example/b"}};
  a.Release = Day{2024, 5};
  a.Single = std::make_shared<const Song>(Song{"Los", "los", 1, {}});
  return a;
}

}  // namespace tmpltest
