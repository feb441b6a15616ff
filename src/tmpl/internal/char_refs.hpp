#pragma once
// Character references in attribute values, decoded the way a browser reads
// them before it interprets the value as a URL, script or style. The escaper
// decides an action's context on the decoded template text.
#include <string>
#include <string_view>

namespace tmpl {

// The text with its numeric references (&#97; &#x61;, the ';' optional) and
// the named references of ASCII punctuation and blanks (&quot; &sol; &colon;
// &lpar; &Tab; &nbsp; ...) replaced by what they stand for, in UTF-8. Anything
// else, malformed references included, stays as written.
std::string decodeCharRefs(std::string_view text);

}  // namespace tmpl
