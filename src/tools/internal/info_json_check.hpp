#pragma once
// What in an info.json the server passes over without a word: text that is not
// JSON, a top level that is not an object, members it does not know, values of
// the wrong kind. Mirrors albums::applyInfoJson, which stays silent on purpose.
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One plain description per slip, in document order; empty for a clean file.
std::vector<std::string> infoJsonWarnings(std::string_view content);

}  // namespace tools
