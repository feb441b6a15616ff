#pragma once
// Entity tags: the validator of an answer's bytes, and the test of a request's
// If-None-Match against it.
#include <string>
#include <string_view>

namespace web {

// A strong entity tag for `bytes`, quoted: the same bytes always give the same
// tag, also in another process of the same build; other bytes a different one
// (a 64-bit digest and the length).
std::string strongEntityTag(std::string_view bytes);

// True when the If-None-Match value `condition` names `tag` ("*", or a list of
// tags of which one equals it; a weak tag "W/..." compares by its quoted part,
// as the header's weak comparison asks).
bool noneMatchNames(std::string_view condition, std::string_view tag);

}  // namespace web
