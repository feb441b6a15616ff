/*
 * Decodes UTF-8 strictly, maps code points to lower case through a sorted table of runs, and
 * encodes them again. Validation and lower-casing share one decoder and walk the text the same
 * way: ASCII bytes are handled on the spot, other bytes go to the decoder, and its length says how
 * far to move. They differ on a bad sequence: validation stops with false, while lower-casing
 * copies one byte and goes on. Nothing here keeps state between calls.
 */
#include "base/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/ascii.hpp"

namespace base {
namespace {

// A run of code points [first, last] whose lower-case form lies `delta` away.
// `stride` 2 covers the alternating upper/lower pairs of the Latin Extended,
// Greek and Cyrillic blocks, where only every other code point maps.
struct LowerRun {
  char32_t first;
  char32_t last;
  // Signed, because some lower-case forms lie below their capital: U+0178 has -121 and maps to
  // U+00FF.
  std::int32_t delta;
  // Counted from `first`, so with 2 the code points at an odd distance from it are left alone.
  // Must not be 0, as simpleLower divides by it.
  std::uint8_t stride;
};

// Generated from the UnicodeData simple lower-case mappings (Unicode 14),
// sorted by `first`; the runs do not overlap.
constexpr LowerRun kLowerRuns[] = {
    {0x00041, 0x0005A, 32, 1},
    {0x000C0, 0x000D6, 32, 1},
    {0x000D8, 0x000DE, 32, 1},
    {0x00100, 0x0012E, 1, 2},
    {0x00130, 0x00130, -199, 1},
    {0x00132, 0x00136, 1, 2},
    {0x00139, 0x00147, 1, 2},
    {0x0014A, 0x00176, 1, 2},
    {0x00178, 0x00178, -121, 1},
    {0x00179, 0x0017D, 1, 2},
    {0x00181, 0x00181, 210, 1},
    {0x00182, 0x00184, 1, 2},
    {0x00186, 0x00186, 206, 1},
    {0x00187, 0x00187, 1, 1},
    {0x00189, 0x0018A, 205, 1},
    {0x0018B, 0x0018B, 1, 1},
    {0x0018E, 0x0018E, 79, 1},
    {0x0018F, 0x0018F, 202, 1},
    {0x00190, 0x00190, 203, 1},
    {0x00191, 0x00191, 1, 1},
    {0x00193, 0x00193, 205, 1},
    {0x00194, 0x00194, 207, 1},
    {0x00196, 0x00196, 211, 1},
    {0x00197, 0x00197, 209, 1},
    {0x00198, 0x00198, 1, 1},
    {0x0019C, 0x0019C, 211, 1},
    {0x0019D, 0x0019D, 213, 1},
    {0x0019F, 0x0019F, 214, 1},
    {0x001A0, 0x001A4, 1, 2},
    {0x001A6, 0x001A6, 218, 1},
    {0x001A7, 0x001A7, 1, 1},
    {0x001A9, 0x001A9, 218, 1},
    {0x001AC, 0x001AC, 1, 1},
    {0x001AE, 0x001AE, 218, 1},
    {0x001AF, 0x001AF, 1, 1},
    {0x001B1, 0x001B2, 217, 1},
    {0x001B3, 0x001B5, 1, 2},
    {0x001B7, 0x001B7, 219, 1},
    {0x001B8, 0x001B8, 1, 1},
    {0x001BC, 0x001BC, 1, 1},
    {0x001C4, 0x001C4, 2, 1},
    {0x001C5, 0x001C5, 1, 1},
    {0x001C7, 0x001C7, 2, 1},
    {0x001C8, 0x001C8, 1, 1},
    {0x001CA, 0x001CA, 2, 1},
    {0x001CB, 0x001DB, 1, 2},
    {0x001DE, 0x001EE, 1, 2},
    {0x001F1, 0x001F1, 2, 1},
    {0x001F2, 0x001F4, 1, 2},
    {0x001F6, 0x001F6, -97, 1},
    {0x001F7, 0x001F7, -56, 1},
    {0x001F8, 0x0021E, 1, 2},
    {0x00220, 0x00220, -130, 1},
    {0x00222, 0x00232, 1, 2},
    {0x0023A, 0x0023A, 10795, 1},
    {0x0023B, 0x0023B, 1, 1},
    {0x0023D, 0x0023D, -163, 1},
    {0x0023E, 0x0023E, 10792, 1},
    {0x00241, 0x00241, 1, 1},
    {0x00243, 0x00243, -195, 1},
    {0x00244, 0x00244, 69, 1},
    {0x00245, 0x00245, 71, 1},
    {0x00246, 0x0024E, 1, 2},
    {0x00370, 0x00372, 1, 2},
    {0x00376, 0x00376, 1, 1},
    {0x0037F, 0x0037F, 116, 1},
    {0x00386, 0x00386, 38, 1},
    {0x00388, 0x0038A, 37, 1},
    {0x0038C, 0x0038C, 64, 1},
    {0x0038E, 0x0038F, 63, 1},
    {0x00391, 0x003A1, 32, 1},
    {0x003A3, 0x003AB, 32, 1},
    {0x003CF, 0x003CF, 8, 1},
    {0x003D8, 0x003EE, 1, 2},
    {0x003F4, 0x003F4, -60, 1},
    {0x003F7, 0x003F7, 1, 1},
    {0x003F9, 0x003F9, -7, 1},
    {0x003FA, 0x003FA, 1, 1},
    {0x003FD, 0x003FF, -130, 1},
    {0x00400, 0x0040F, 80, 1},
    {0x00410, 0x0042F, 32, 1},
    {0x00460, 0x00480, 1, 2},
    {0x0048A, 0x004BE, 1, 2},
    {0x004C0, 0x004C0, 15, 1},
    {0x004C1, 0x004CD, 1, 2},
    {0x004D0, 0x0052E, 1, 2},
    {0x00531, 0x00556, 48, 1},
    {0x010A0, 0x010C5, 7264, 1},
    {0x010C7, 0x010C7, 7264, 1},
    {0x010CD, 0x010CD, 7264, 1},
    {0x013A0, 0x013EF, 38864, 1},
    {0x013F0, 0x013F5, 8, 1},
    {0x01C90, 0x01CBA, -3008, 1},
    {0x01CBD, 0x01CBF, -3008, 1},
    {0x01E00, 0x01E94, 1, 2},
    {0x01E9E, 0x01E9E, -7615, 1},
    {0x01EA0, 0x01EFE, 1, 2},
    {0x01F08, 0x01F0F, -8, 1},
    {0x01F18, 0x01F1D, -8, 1},
    {0x01F28, 0x01F2F, -8, 1},
    {0x01F38, 0x01F3F, -8, 1},
    {0x01F48, 0x01F4D, -8, 1},
    {0x01F59, 0x01F5F, -8, 2},
    {0x01F68, 0x01F6F, -8, 1},
    {0x01F88, 0x01F8F, -8, 1},
    {0x01F98, 0x01F9F, -8, 1},
    {0x01FA8, 0x01FAF, -8, 1},
    {0x01FB8, 0x01FB9, -8, 1},
    {0x01FBA, 0x01FBB, -74, 1},
    {0x01FBC, 0x01FBC, -9, 1},
    {0x01FC8, 0x01FCB, -86, 1},
    {0x01FCC, 0x01FCC, -9, 1},
    {0x01FD8, 0x01FD9, -8, 1},
    {0x01FDA, 0x01FDB, -100, 1},
    {0x01FE8, 0x01FE9, -8, 1},
    {0x01FEA, 0x01FEB, -112, 1},
    {0x01FEC, 0x01FEC, -7, 1},
    {0x01FF8, 0x01FF9, -128, 1},
    {0x01FFA, 0x01FFB, -126, 1},
    {0x01FFC, 0x01FFC, -9, 1},
    {0x02126, 0x02126, -7517, 1},
    {0x0212A, 0x0212A, -8383, 1},
    {0x0212B, 0x0212B, -8262, 1},
    {0x02132, 0x02132, 28, 1},
    {0x02160, 0x0216F, 16, 1},
    {0x02183, 0x02183, 1, 1},
    {0x024B6, 0x024CF, 26, 1},
    {0x02C00, 0x02C2F, 48, 1},
    {0x02C60, 0x02C60, 1, 1},
    {0x02C62, 0x02C62, -10743, 1},
    {0x02C63, 0x02C63, -3814, 1},
    {0x02C64, 0x02C64, -10727, 1},
    {0x02C67, 0x02C6B, 1, 2},
    {0x02C6D, 0x02C6D, -10780, 1},
    {0x02C6E, 0x02C6E, -10749, 1},
    {0x02C6F, 0x02C6F, -10783, 1},
    {0x02C70, 0x02C70, -10782, 1},
    {0x02C72, 0x02C72, 1, 1},
    {0x02C75, 0x02C75, 1, 1},
    {0x02C7E, 0x02C7F, -10815, 1},
    {0x02C80, 0x02CE2, 1, 2},
    {0x02CEB, 0x02CED, 1, 2},
    {0x02CF2, 0x02CF2, 1, 1},
    {0x0A640, 0x0A66C, 1, 2},
    {0x0A680, 0x0A69A, 1, 2},
    {0x0A722, 0x0A72E, 1, 2},
    {0x0A732, 0x0A76E, 1, 2},
    {0x0A779, 0x0A77B, 1, 2},
    {0x0A77D, 0x0A77D, -35332, 1},
    {0x0A77E, 0x0A786, 1, 2},
    {0x0A78B, 0x0A78B, 1, 1},
    {0x0A78D, 0x0A78D, -42280, 1},
    {0x0A790, 0x0A792, 1, 2},
    {0x0A796, 0x0A7A8, 1, 2},
    {0x0A7AA, 0x0A7AA, -42308, 1},
    {0x0A7AB, 0x0A7AB, -42319, 1},
    {0x0A7AC, 0x0A7AC, -42315, 1},
    {0x0A7AD, 0x0A7AD, -42305, 1},
    {0x0A7AE, 0x0A7AE, -42308, 1},
    {0x0A7B0, 0x0A7B0, -42258, 1},
    {0x0A7B1, 0x0A7B1, -42282, 1},
    {0x0A7B2, 0x0A7B2, -42261, 1},
    {0x0A7B3, 0x0A7B3, 928, 1},
    {0x0A7B4, 0x0A7C2, 1, 2},
    {0x0A7C4, 0x0A7C4, -48, 1},
    {0x0A7C5, 0x0A7C5, -42307, 1},
    {0x0A7C6, 0x0A7C6, -35384, 1},
    {0x0A7C7, 0x0A7C9, 1, 2},
    {0x0A7D0, 0x0A7D0, 1, 1},
    {0x0A7D6, 0x0A7D8, 1, 2},
    {0x0A7F5, 0x0A7F5, 1, 1},
    {0x0FF21, 0x0FF3A, 32, 1},
    {0x10400, 0x10427, 40, 1},
    {0x104B0, 0x104D3, 40, 1},
    {0x10570, 0x1057A, 39, 1},
    {0x1057C, 0x1058A, 39, 1},
    {0x1058C, 0x10592, 39, 1},
    {0x10594, 0x10595, 39, 1},
    {0x10C80, 0x10CB2, 64, 1},
    {0x118A0, 0x118BF, 32, 1},
    {0x16E40, 0x16E5F, 32, 1},
    {0x1E900, 0x1E921, 34, 1},
};

// Four UTF-8 bytes can carry values up to 0x1FFFFF, so decodeOne needs this bound as well as its
// lead-byte ranges.
constexpr char32_t kMaxCodePoint = 0x10FFFF;  // the largest code point

struct Decoded {
  char32_t codePoint;
  std::size_t length;  // 0 when the bytes at the position are not valid UTF-8
};

// Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Strict decoding: the shortest form only, no surrogates, nothing past U+10FFFF.
Decoded decodeOne(std::string_view text, std::size_t pos) {
  // `pos` must be inside `text`. An ASCII byte is refused here like a bad lead, so callers deal
  // with bytes below 0x80 before they call.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest code point that needs a sequence of this length; a smaller result means an
  // overlong form.
  char32_t minimum = 0;
  // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII. The mask keeps
  // the payload bits of the lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {0, 0};
  }
  // A sequence cut off by the end of the text is invalid; checking first keeps the loop below
  // inside the view.
  if (pos + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(byte)) return {0, 0};
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is
    // 0xE9.
    value = (value << 6) | (byte & 0x3F);
  }
  // Catches what the lead byte alone cannot show: E0 80 80 gives 0, below 0x800; ED A0 80 gives
  // the surrogate 0xD800; F4 90 80 80 gives 0x110000, past the last code point.
  if (value < minimum || value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF)) {
    return {0, 0};
  }
  return {value, length};
}


}  // namespace

// Picks the shortest form by size, then writes the high bits in the lead byte and six bits in each
// byte after it. U+20AC takes three bytes: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, which is E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Finds the one run that could hold the code point by binary search, then checks that it really
// does. This relies on kLowerRuns staying sorted by `first` and free of overlaps.
char32_t simpleLower(char32_t codePoint) {
  if (codePoint < 0x80) {
    return (codePoint >= 'A' && codePoint <= 'Z') ? codePoint + ('a' - 'A') : codePoint;
  }
  const auto* end = std::end(kLowerRuns);
  // Yields the first run that starts after the code point, so the candidate is the run before it.
  // For U+0101 that is the run at 0x130, and stepping back gives 0x100 to 0x12E.
  const auto* run = std::upper_bound(
      std::begin(kLowerRuns), end, codePoint,
      [](char32_t cp, const LowerRun& r) { return cp < r.first; });
  // Without an earlier run there is nothing to step back to.
  if (run == std::begin(kLowerRuns)) return codePoint;
  --run;
  // Rejects gaps between runs and the skipped half of a stride-2 run. U+00D7 lies past the run
  // ending at 0xD6; U+0101 is 1 away from 0x100, and 1 % 2 is not 0, so both map to themselves.
  if (codePoint > run->last || (codePoint - run->first) % run->stride != 0) return codePoint;
  // Added as signed numbers so that a negative delta works: U+0130 is 304, and 304 - 199 is 105,
  // the letter i.
  return static_cast<char32_t>(static_cast<std::int32_t>(codePoint) + run->delta);
}

// Empty text is valid, since the loop finds nothing to refuse.
bool isValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded decoded = decodeOne(text, pos);
    // Length 0 must end the walk here, as adding it to `pos` would loop forever.
    if (decoded.length == 0) return false;
    pos += decoded.length;
  }
  return true;
}

std::string toLowerUtf8(std::string_view text) {
  std::string out;
  // An estimate only, since a mapping can change the encoded length: U+0130 shrinks from two bytes
  // to one, and U+023A grows from two to three as U+2C65.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += asciiLower(text[pos]);
      ++pos;
      continue;
    }
    const Decoded decoded = decodeOne(text, pos);
    if (decoded.length == 0) {
      out += text[pos];
      // Skips only the bad byte, so the next one gets its own reading: in C3 41 the C3 is copied
      // and the A after it still becomes a.
      ++pos;
      continue;
    }
    appendUtf8(out, simpleLower(decoded.codePoint));
    pos += decoded.length;
  }
  return out;
}

}  // namespace base
