#include "events/csv_reader.hpp"

#include <fmt/format.h>

namespace events {
namespace {

constexpr char kQuote = '"';
// Fixed output: these causes and the "line N, column M: " form are what the
// operator reads and searches for in the log and in mirel-check's findings.
constexpr std::string_view kBareQuote = "bare quote in unquoted field";
constexpr std::string_view kQuoteFault = "extraneous or missing quote in quoted field";
constexpr std::string_view kUnclosedQuote = "quoted field is never closed";

// Inside quotes only these need a closer look; everything between them is content.
bool isQuotedStop(char c) { return c == kQuote || c == '\n' || c == '\r'; }

}  // namespace

std::string CsvError::text() const {
  if (column == 0) return fmt::format("line {}: {}", line, cause);
  return fmt::format("line {}, column {}: {}", line, column, cause);
}

CsvReader::CsvReader(std::string_view input, char separator)
    : input_(input), separator_(separator) {}

// A line end is a line feed, a carriage return before one, or a carriage
// return that ends the input.
bool CsvReader::atLineEnd() const {
  if (pos_ >= input_.size()) return true;
  if (input_[pos_] == '\n') return true;
  return input_[pos_] == '\r' && (pos_ + 1 == input_.size() || input_[pos_ + 1] == '\n');
}

void CsvReader::consumeLineEnd() {
  if (pos_ < input_.size() && input_[pos_] == '\r') ++pos_;
  if (pos_ < input_.size() && input_[pos_] == '\n') {
    ++pos_;
    ++line_;
    lineStart_ = pos_;
  }
}

// Returns false at the end of the input.
bool CsvReader::skipEmptyLines() {
  while (pos_ < input_.size() && atLineEnd()) consumeLineEnd();
  return pos_ < input_.size();
}

void CsvReader::fail(std::size_t line, std::size_t column, std::string cause) {
  fault_ = CsvError{line, column, std::move(cause)};
}

CsvReader::FieldEnd CsvReader::endOfField() {
  if (pos_ < input_.size() && input_[pos_] == separator_) {
    ++pos_;
    return FieldEnd::kSeparator;
  }
  consumeLineEnd();
  return FieldEnd::kRecordEnd;
}

CsvReader::FieldEnd CsvReader::readUnquoted(std::string& field) {
  const std::size_t start = pos_;
  for (; pos_ < input_.size(); ++pos_) {
    const char c = input_[pos_];
    if (c == separator_ || c == '\n' || (c == '\r' && atLineEnd())) break;
    if (c == kQuote) {
      fail(line_, column(), std::string(kBareQuote));
      return FieldEnd::kError;
    }
  }
  field.assign(input_.substr(start, pos_ - start));
  return endOfField();
}

CsvReader::FieldEnd CsvReader::readQuoted(std::string& field) {
  const std::size_t openLine = line_;
  const std::size_t openColumn = column();
  ++pos_;  // the opening quote
  for (;;) {
    if (pos_ >= input_.size()) {
      fail(openLine, openColumn, std::string(kUnclosedQuote));
      return FieldEnd::kError;
    }
    const char c = input_[pos_];
    if (c == kQuote) {
      if (pos_ + 1 < input_.size() && input_[pos_ + 1] == kQuote) {
        field += kQuote;
        pos_ += 2;
        continue;
      }
      const std::size_t quoteColumn = column();
      ++pos_;
      if ((pos_ < input_.size() && input_[pos_] == separator_) || atLineEnd()) return endOfField();
      // A field that ran over lines into a misplaced quote most likely began at a
      // stray quote: name that one, where the operator has to look.
      if (line_ != openLine) {
        fail(openLine, openColumn, std::string(kUnclosedQuote));
      } else {
        fail(line_, quoteColumn, std::string(kQuoteFault));
      }
      return FieldEnd::kError;
    }
    if (c == '\n' || (c == '\r' && atLineEnd())) {
      field += '\n';  // line breaks inside a field read as a line feed, whatever the file's line ends
      consumeLineEnd();
      continue;
    }
    std::size_t next = pos_ + 1;
    while (next < input_.size() && !isQuotedStop(input_[next])) ++next;
    field.append(input_.substr(pos_, next - pos_));
    pos_ = next;
  }
}

void CsvReader::skipPastRecordStartLine() {
  const std::size_t lineFeed = input_.find('\n', recordStart_);
  pos_ = lineFeed == std::string_view::npos ? input_.size() : lineFeed + 1;
  line_ = recordLine_ + 1;
  lineStart_ = pos_;
}

CsvRead CsvReader::read(std::vector<std::string>& fields) {
  if (resync_) {
    skipPastRecordStartLine();
    resync_ = false;
  }
  if (!skipEmptyLines()) return false;
  recordLine_ = line_;
  recordStart_ = pos_;
  fields.clear();
  for (;;) {
    std::string& field = fields.emplace_back();
    const bool quoted = pos_ < input_.size() && input_[pos_] == kQuote;
    const FieldEnd end = quoted ? readQuoted(field) : readUnquoted(field);
    if (end == FieldEnd::kError) {
      resync_ = true;
      return base::fail(std::move(fault_));
    }
    if (end == FieldEnd::kRecordEnd) break;
  }
  if (fieldCount_ == 0) fieldCount_ = fields.size();
  if (fields.size() != fieldCount_) {
    return base::fail(CsvError{recordLine_, 0,
                               fmt::format("wrong number of fields ({} expected, {} found){}",
                                           fieldCount_, fields.size(), commaHint(fields))});
  }
  return true;
}

std::string_view CsvReader::commaHint(const std::vector<std::string>& fields) const {
  if (separator_ != ';' || fields.size() >= fieldCount_) return {};
  for (const std::string& field : fields) {
    if (field.find(',') != std::string::npos) return "; a comma where a semicolon belongs?";
  }
  return {};
}

}  // namespace events
