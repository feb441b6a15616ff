// The tour file's CSV reader. Properties: it ends (records and faults together
// bounded by the input), a fault says why and names a line inside the text,
// reading goes on after a fault, and the records read well, written back
// quoted, read again as the same records without a fault.
#include <cstdint>
#include <string>
#include <vector>

#include "events/csv_reader.hpp"
#include "property.hpp"

namespace {

std::string quoted(const std::vector<std::vector<std::string>>& records) {
  std::string text;
  for (const auto& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) text += ';';
      text += '"';
      for (char c : record[i]) {
        if (c == '"') text += '"';
        text += c;
      }
      text += '"';
    }
    text += '\n';
  }
  return text;
}

std::size_t lineCount(std::string_view text) {
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

std::vector<std::vector<std::string>> readAll(std::string_view text, bool& failed) {
  events::CsvReader reader(text);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::size_t reads = 0;
  for (;;) {
    const events::CsvRead read = reader.read(fields);
    fuzz::require(++reads <= text.size() + 1, "no more records and faults than bytes");
    if (!read) {
      failed = true;
      fuzz::require(!read.error().cause.empty(), "a fault says why");
      fuzz::require(read.error().line >= 1 && read.error().line <= lineCount(text),
                    "a fault names a line of the text");
      continue;
    }
    if (!read.value()) break;
    records.push_back(fields);
  }
  return records;
}

// The reader takes CR LF inside a quoted field as a line feed, as it does at a
// line's end; records are compared with that applied.
std::vector<std::vector<std::string>> lineFeedsOnly(std::vector<std::vector<std::string>> records) {
  for (auto& record : records) {
    for (std::string& field : record) {
      for (std::size_t at; (at = field.find("\r\n")) != std::string::npos;) field.erase(at, 1);
    }
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool failed = false;
  const auto records = readAll(text, failed);
  bool againFailed = false;
  const auto again = readAll(quoted(records), againFailed);
  fuzz::require(!againFailed && lineFeedsOnly(again) == lineFeedsOnly(records), "records written back read the same",
                quoted(records));
  return 0;
}
