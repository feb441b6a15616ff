#pragma once
// The request target of the request line, split for routing.
#include <string>
#include <string_view>

namespace web {

// Splits `target` ("/albums/x?y=1", or an absolute "http://host/albums") into the
// decoded path and the raw query. Returns false for a malformed percent-escape
// in the path.
bool splitTarget(std::string_view target, std::string& path, std::string& rawQuery);

}  // namespace web
