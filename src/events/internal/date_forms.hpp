#pragma once
// Dates written in the other forms people use by hand ("08-11-2035",
// "8/11/2035", "14 december 2035", "2035/11/8"), read only to tell the editor
// how the tour file wants them written: the file itself takes YYYY-MM-DD alone.
#include <optional>
#include <string>
#include <string_view>

namespace events {

// "2035-11-08" for a text that names a real day in one of those forms, with the
// day first when the year is last; nullopt for anything else.
std::optional<std::string> asIsoDate(std::string_view text);

}  // namespace events
