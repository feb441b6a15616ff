/*
 * Parses an info.json and walks it from the album down through songs, lyrics and links, gathering
 * a sentence for each member that is unknown or of the wrong kind. Each level checks the kind of a
 * value before going into it, and a wrong kind ends only that branch. Text that does not parse, or
 * a top level that is no object, gives one sentence and no walk.
 */
#include "tools/internal/checks.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/unicode.hpp"

namespace tools {
namespace {

// The same document model as the catalogue's reader.
using Json = nlohmann::ordered_json;

// Serves one document: the warnings pile up as the walk meets them. The document type keeps
// members in the order written, where plain nlohmann::json would sort them by name.
class Inspector {
 public:
  std::vector<std::string> warnings;

  void album(const Json& document) {
    for (const auto& [name, value] : document.items()) {
      // Names match in any letter case, so "Songs" and "SONGS" are the same member; the warnings
      // quote the name as written.
      const std::string key = base::toLowerUtf8(name);
      if (key == "name" || key == "release" || key == "path") {
        text(fmt::format("\"{}\"", name), value);
      } else if (key == "songs") {
        songs(name, value);
      } else if (key == "links") {
        links(name, value);
      } else {
        warnings.push_back(fmt::format("member \"{}\" is not used (known: Name, Release, Path, Songs, "
                                       "Links)",
                                       name));
      }
    }
  }

 private:
  // Null is reported here too, unlike for songs, lyrics and links. A song with "NR": 3 gives:
  // "Songs" element 1 member "NR" is a number, not text; it is ignored.
  void text(const std::string& where, const Json& value) {
    if (!value.is_string()) {
      warnings.push_back(fmt::format("{} is {}, not text; it is ignored", where, kindOf(value)));
    }
  }

  void songs(const std::string& name, const Json& value) {
    if (value.is_null()) return;  // clears the songs on purpose
    if (!value.is_array()) {
      warnings.push_back(fmt::format("\"{}\" is {}, not a list; it is ignored", name, kindOf(value)));
      return;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Counted from 1 for the reader, so value[0] is called element 1.
      const std::string where = fmt::format("\"{}\" element {}", name, i + 1);
      if (!value[i].is_object()) {
        warnings.push_back(fmt::format("{} is {}, not an object; that song is left as its file gives it",
                                       where, kindOf(value[i])));
        // Only this element is passed over; the ones after it keep their own number and are still
        // checked.
        continue;
      }
      song(where, value[i]);
    }
  }

  void song(const std::string& where, const Json& object) {
    for (const auto& [name, value] : object.items()) {
      const std::string key = base::toLowerUtf8(name);
      const std::string member = fmt::format("{} member \"{}\"", where, name);
      if (key == "title" || key == "path" || key == "nr") {
        text(member, value);
      } else if (key == "lyrics") {
        lyrics(member, value);
      } else {
        warnings.push_back(fmt::format("{} is not used (known: Title, Lyrics, Path, NR)", member));
      }
    }
  }

  void lyrics(const std::string& member, const Json& value) {
    // Null passes without a warning, as it does for the song list.
    if (value.is_null()) return;
    if (!value.is_array()) {
      warnings.push_back(fmt::format("{} is {}, not a list; it is ignored", member, kindOf(value)));
      return;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!value[i].is_string()) {
        warnings.push_back(fmt::format("{} stanza {} is {}, not text; it is ignored", member, i + 1,
                                       kindOf(value[i])));
      }
    }
  }

  void links(const std::string& name, const Json& value) {
    if (value.is_null()) return;
    if (!value.is_object()) {
      warnings.push_back(fmt::format("\"{}\" is {}, not an object; it is ignored", name, kindOf(value)));
      return;
    }
    // Labels are free text, so there is no unknown member here; only the kind of each address is
    // checked.
    for (const auto& [label, address] : value.items()) {
      if (!address.is_string()) {
        warnings.push_back(fmt::format("link \"{}\" is {}, not text; it gets an empty address", label,
                                       kindOf(address)));
      }
    }
  }

  // Names the kind so that it fits after "is" in a warning. The last return needs no test: JSON
  // text parses to no kind beyond these six.
  static std::string kindOf(const Json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number()) return "a number";
    if (value.is_string()) return "text";
    if (value.is_array()) return "a list";
    return "an object";
  }
};

}  // namespace

std::vector<std::string> infoJsonWarnings(std::string_view content) {
  Json document;
  // Empty content also ends up in the catch, because an empty text is not a JSON document.
  try {
    document = Json::parse(content);
  } catch (const Json::parse_error& e) {
    return {fmt::format("not valid JSON ({}); the whole file is ignored", e.what())};
  }
  if (!document.is_object()) {
    return {"the top level is not an object; the whole file is ignored"};
  }
  Inspector inspector;
  inspector.album(document);
  // Moved out explicitly, since returning a member of a local object would copy the list.
  return std::move(inspector.warnings);
}

}  // namespace tools
