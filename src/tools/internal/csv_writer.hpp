#pragma once
// Writing CSV after RFC 4180: comma-separated, CRLF line ends, a field quoted
// when it holds a comma, a semicolon, a double quote, a carriage return or a line feed, with
// each double quote inside doubled. Bytes are written as they are (UTF-8 stays UTF-8).
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One field as it stands in a record, quoted when it needs to be.
std::string csvField(std::string_view text);

// The fields joined by `separator` (',' or ';', both of which are quoted in a
// field) and ended by "\r\n".
std::string csvRecord(const std::vector<std::string>& fields, char separator = ',');

}  // namespace tools
