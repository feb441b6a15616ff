/*
 * Describes the content records to the template engine through specializations of tmpl::Reflect:
 * kName names the type, and describe hands the builder a member pointer for each name a template
 * may use. The strings are the names templates depend on, so renaming one here can break a
 * template while the C++ code still compiles. A member added to a record has to be registered in
 * its describe as well.
 */
#pragma once
// What the page templates see of the content records: every field by its name,
// and the two display forms of a date.
#include "albums/album.hpp"
#include "events/event.hpp"
#include "tmpl/reflect.hpp"

template <>
struct tmpl::Reflect<albums::Song> {
  static constexpr std::string_view kName = "Song";
  static void describe(tmpl::RecordBuilder<albums::Song>& r) {
    r.field("Title", &albums::Song::Title)
        .field("Lyrics", &albums::Song::Lyrics)
        .field("Path", &albums::Song::Path)
        .field("NR", &albums::Song::NR);
  }
};

// Songs holds albums::Song records, whose own description stands above. C++ requires a
// specialization to be declared before a use that would instantiate it, so keep element types
// ahead of the records that hold them.
template <>
struct tmpl::Reflect<albums::Album> {
  static constexpr std::string_view kName = "Album";
  static void describe(tmpl::RecordBuilder<albums::Album>& r) {
    r.field("Name", &albums::Album::Name)
        .field("Release", &albums::Album::Release)
        .field("Path", &albums::Album::Path)
        .field("Songs", &albums::Album::Songs)
        .field("Links", &albums::Album::Links);
  }
};

template <>
struct tmpl::Reflect<events::MyTime> {
  static constexpr std::string_view kName = "MyTime";
  static void describe(tmpl::RecordBuilder<events::MyTime>& r) {
    // Registers member functions instead of data members: a date is offered as text in two forms,
    // and no stored part of it is registered.
    r.textMethod("Format", &events::MyTime::appendFormat)
        .textMethod("Title", &events::MyTime::appendTitle);
  }
};

template <>
struct tmpl::Reflect<events::EventFlags> {
  static constexpr std::string_view kName = "EventFlags";
  static void describe(tmpl::RecordBuilder<events::EventFlags>& r) {
    r.field("Soldout", &events::EventFlags::Soldout)
        .field("Tryout", &events::EventFlags::Tryout)
        .field("Premiere", &events::EventFlags::Premiere)
        .field("Preview", &events::EventFlags::Preview)
        .field("XL", &events::EventFlags::XL)
        .field("Solo", &events::EventFlags::Solo)
        .field("Duo", &events::EventFlags::Duo);
  }
};

template <>
struct tmpl::Reflect<events::Event> {
  static constexpr std::string_view kName = "Event";
  static void describe(tmpl::RecordBuilder<events::Event>& r) {
    r.field("Date", &events::Event::Date)
        .field("Venue", &events::Event::Venue)
        .field("City", &events::Event::City)
        .field("Link", &events::Event::Link)
        .field("Flags", &events::Event::Flags)
        .field("Slug", &events::Event::Slug);
  }
};
