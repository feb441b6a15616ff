#pragma once
// What the answer functions fill in that the handler did not: the reason phrase
// of a status, the content type of a body that declares none, and the Location
// of a redirect.
#include <string>
#include <string_view>

namespace web {

// The reason phrase of an HTTP status ("Found", "Moved Permanently"); empty text
// for a code without one.
std::string_view statusText(int status);

// Content type of an answer body that declares none, by the MIME Sniffing
// standard (the patterns a web server may use for an unlabelled resource).
//
// Looks at the first 512 bytes of `body`. Returns "text/html; charset=utf-8" for
// a body that starts, after white space, with a document type declaration, a
// comment or a common HTML tag; the types of the well-known binary signatures;
// "text/plain; charset=utf-8" for other text, "application/octet-stream" otherwise.
std::string_view sniffContentType(std::string_view body);

// The Location of a redirect answer, before header escaping.
//
// True when `target` names a scheme ("https:...") or a host ("//host/...").
bool isFullAddress(std::string_view target);

// A full address comes back unchanged. A path is resolved against the directory
// of `requestPath` when it is relative, then cleaned of ".", ".." and doubled "/"
// (a trailing "/" stays); its query and fragment stay unchanged.
std::string resolveRedirectTarget(std::string_view target, std::string_view requestPath);

}  // namespace web
