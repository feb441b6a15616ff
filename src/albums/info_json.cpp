#include "albums/info_json.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "base/unicode.hpp"

namespace albums {
namespace {

// Document order matters: a later member with the same field name wins.
using Json = nlohmann::ordered_json;

void assignText(std::string& field, const Json& value) {
  if (value.is_string()) field = value.get<std::string>();
}

// Arrays merge by position: element i is laid over entry i, the list ends up
// exactly as long as the array, and null empties it.
template <class T, class ApplyElement>
void mergeArray(std::vector<T>& list, const Json& value, ApplyElement applyElement) {
  if (value.is_null()) {
    list.clear();
    return;
  }
  if (!value.is_array()) return;
  list.resize(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) applyElement(list[i], value[i]);
}

void applySong(Song& song, const Json& object) {
  if (!object.is_object()) return;
  for (const auto& [name, value] : object.items()) {
    const std::string key = base::toLowerUtf8(name);
    if (key == "title") {
      assignText(song.Title, value);
    } else if (key == "lyrics") {
      mergeArray(song.Lyrics, value, assignText);
    } else if (key == "path") {
      assignText(song.Path, value);
    } else if (key == "nr") {
      assignText(song.NR, value);
    }
  }
}

void applyLinks(std::map<std::string, std::string>& links, const Json& value) {
  if (value.is_null()) {
    links.clear();
    return;
  }
  if (!value.is_object()) return;
  for (const auto& [label, address] : value.items()) {
    links[label] = address.is_string() ? address.get<std::string>() : std::string();
  }
}

}  // namespace

void applyInfoJson(Album& album, std::string_view content) {
  const Json document = Json::parse(content, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return;  // also the discarded value of invalid JSON
  for (const auto& [name, value] : document.items()) {
    const std::string key = base::toLowerUtf8(name);
    if (key == "name") {
      assignText(album.Name, value);
    } else if (key == "release") {
      assignText(album.Release, value);
    } else if (key == "path") {
      assignText(album.Path, value);
    } else if (key == "songs") {
      mergeArray(album.Songs, value, applySong);
    } else if (key == "links") {
      applyLinks(album.Links, value);
    }
  }
}

}  // namespace albums
