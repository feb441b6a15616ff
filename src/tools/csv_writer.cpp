#include "tools/internal/csv_writer.hpp"

namespace tools {
namespace {

// The semicolon is not special in RFC 4180, but spreadsheets set to a Dutch
// locale split on it; quoting it keeps such a field whole there too.
constexpr std::string_view kNeedsQuotes = ",;\"\r\n";

}  // namespace

std::string csvField(std::string_view text) {
  if (text.find_first_of(kNeedsQuotes) == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csvRecord(const std::vector<std::string>& fields, char separator) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += separator;
    out += csvField(fields[i]);
  }
  out += "\r\n";
  return out;
}

}  // namespace tools
