#pragma once
// The request target of the request line, split for routing.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace web {

struct RequestTarget {
  std::string path;  // decoded
  std::string rawQuery;
};

// Splits `target` ("/albums/x?y=1", or an absolute "http://host/albums") into the
// decoded path and the raw query; fails on a malformed percent-escape in the path.
base::Result<RequestTarget, std::string> splitTarget(std::string_view target);

}  // namespace web
