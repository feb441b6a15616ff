/*
 * Turns one folder into an Album: ParseAlbum opens and lists it, reads info.json, then has
 * ParseSong make a Song of each lyric name. The checks that reject the whole album come before the
 * songs are read. info.json is applied last, so its values replace those taken from the names.
 */
#include "albums/internal/parse.hpp"

#include <fmt/format.h>

#include "albums/file_access.hpp"
#include "albums/info_json.hpp"
#include "albums/names.hpp"
#include "albums/stanzas.hpp"
#include "base/file.hpp"
#include "base/text_decoding.hpp"

namespace albums {
namespace {

constexpr std::string_view kLyricSuffix = ".lyric";
constexpr std::string_view kInfoFile = "info.json";

bool isLyricName(std::string_view name) { return name.ends_with(kLyricSuffix); }

}  // namespace

std::optional<Song> ParseSong(std::string_view entryName, const TreeFolder& folder, const SkipLog& skipped) {
  std::string text;
  // A read that breaks off drops the song as well, and the partial text with it; info.json is
  // treated differently in ParseAlbum.
  if (const base::Status<base::FileError> read = folder.readFile(entryName, text); !read) {
    skipped(fmt::format("album song left out: {}", read.error().text(folder.pathOf(entryName))));
    return std::nullopt;
  }
  const base::DecodedText lyrics = base::decodeEditedText(text);
  if (lyrics.fromWindows1252) {
    skipped(fmt::format("album song {}: not UTF-8; read as Windows-1252", folder.pathOf(entryName)));
  }
  const NameParts parts = parseAlbumName(entryName);
  Song song;
  song.NR = parts.number;
  song.Title = parts.words;
  song.Path = songSlug(parts);
  song.Lyrics = splitStanzas(lyrics.text);
  return song;
}

std::shared_ptr<const Album> ParseAlbum(const TreeFolder& albumsFolder, std::string_view entryName,
                                        const SkipLog& skipped) {
  const base::Result<TreeFolder, std::string> opened = albumsFolder.folder(entryName);
  if (!opened) {
    skipped(fmt::format("album left out, not a readable folder: {}", opened.error()));
    return nullptr;
  }
  const TreeFolder& folder = opened.value();
  const FolderListing listing = folder.list();
  if (!listing) {
    skipped(fmt::format("album left out, not a readable folder: {}", listing.error()));
    return nullptr;
  }
  bool infoIsLink = false;
  for (const std::string& link : listing.value().links) {
    // A linked lyric file costs only that song, a linked info.json the whole album. The return
    // waits until after the loop, so that each of these links gets its line first; other links
    // pass without one.
    if (link == kInfoFile) infoIsLink = true;
    if (link == kInfoFile || isLyricName(link)) skipped(linkSkippedText(folder.pathOf(link)));
  }
  if (infoIsLink) return nullptr;
  // An album shows only with its info.json; a read that breaks off applies
  // what arrived: the album stays.
  std::string info;
  const base::Status<base::FileError> read = folder.readFile(kInfoFile, info);
  // Only a failed open rejects the album. After a later read error `info` holds the part that
  // arrived; if that no longer parses, applyInfoJson leaves the album as the names made it.
  if (!read && read.error().isOpen()) {
    skipped(fmt::format("album left out, no readable info.json: {}", read.error().text(folder.pathOf(kInfoFile))));
    return nullptr;
  }

  const NameParts parts = parseAlbumName(entryName);
  auto album = std::make_shared<Album>();
  album->Release = parts.number;
  album->Name = parts.words;
  // The slug is taken from the folder's words before info.json is applied, so a "name" there
  // changes the title but not the address; that takes a "path".
  album->Path = slugOf(album->Name);
  // The names come in byte order, so "10_B.lyric" stands before "2_A.lyric". The order matters
  // beyond display: info.json's "songs" are merged by position, and a song left out moves the
  // later ones up.
  for (const std::string& name : listing.value().names) {
    if (!isLyricName(name)) continue;
    if (std::optional<Song> song = ParseSong(name, folder, skipped)) album->Songs.push_back(*std::move(song));
  }
  const base::DecodedText infoText = base::decodeEditedText(info);
  if (infoText.fromWindows1252) {
    skipped(fmt::format("album info {}: not UTF-8; read as Windows-1252", folder.pathOf(kInfoFile)));
  }
  applyInfoJson(*album, infoText.text);
  return album;
}

}  // namespace albums
