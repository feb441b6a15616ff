#pragma once
// The records of the album catalogue. Plain values; once the catalogue is
// loaded, albums are shared read-only between requests.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace albums {

struct Song {
  std::string Title;                // display title
  std::vector<std::string> Lyrics;  // stanzas in file order
  std::string Path;                 // slug, used in URLs
  std::string NR;                   // track number exactly as the file name writes it

  friend bool operator==(const Song&, const Song&) = default;
};

struct Album {
  std::string Name;                          // display name
  std::string Release;                       // release label, by convention the year
  std::string Path;                          // slug, used in URLs
  std::vector<Song> Songs;                   // in ascending byte order of the lyric file names
  std::map<std::string, std::string> Links;  // label to address, only from info.json

  friend bool operator==(const Album&, const Album&) = default;
};

// The catalogue: albums in descending byte order of their folder names.
using AlbumList = std::vector<std::shared_ptr<const Album>>;

}  // namespace albums
