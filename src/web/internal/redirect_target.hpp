#pragma once
// The Location of a redirect answer, before header escaping.
#include <string>
#include <string_view>

namespace web {

// True when `target` names a scheme ("https:...") or a host ("//host/...").
bool isFullAddress(std::string_view target);

// A full address comes back unchanged. A path is resolved against the directory
// of `requestPath` when it is relative, then cleaned of ".", ".." and doubled "/"
// (a trailing "/" stays); its query and fragment stay unchanged.
std::string resolveRedirectTarget(std::string_view target, std::string_view requestPath);

}  // namespace web
