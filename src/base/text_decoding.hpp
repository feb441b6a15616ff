#pragma once
// Text files that people edit by hand (lyrics, the tour file, info.json), read
// the way the artist meant them whatever the editor saved: valid UTF-8 as it
// is, anything else as Windows-1252 (the superset of Latin-1 that older Windows
// editors write); a leading UTF-8 byte-order mark dropped; CRLF and lone CR
// line ends as LF.
#include <string>
#include <string_view>

namespace base {

struct DecodedText {
  std::string text;               // UTF-8 with LF line ends
  bool fromWindows1252 = false;   // the bytes were not valid UTF-8
  bool hadByteOrderMark = false;  // a leading UTF-8 byte-order mark was dropped
  bool hadCarriageReturns = false;
};

DecodedText decodeEditedText(std::string_view bytes);

}  // namespace base
