#pragma once
// Unicode simple lower-case mapping: one code point to one code point, no
// context, no locale. Used for slugs and for matching names without regard to case.
#include <string>
#include <string_view>

namespace base {

// The simple lower-case mapping of one code point; code points without one
// (lower-case letters, digits, non-letters, unassigned) map to themselves.
char32_t simpleLower(char32_t codePoint);

// The UTF-8 text with every code point replaced by its simple lower-case
// mapping. Bytes that do not form a valid UTF-8 sequence (stray continuation
// bytes, overlong forms, surrogates, values past U+10FFFF) are copied unchanged.
std::string toLowerUtf8(std::string_view text);

// True when every byte of `text` belongs to a valid UTF-8 sequence (no stray
// continuation bytes, overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

// Appends the UTF-8 form of `codePoint`, which must be at most U+10FFFF.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace base
