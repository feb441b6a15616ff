#pragma once
// A reader of semicolon-separated text after RFC 4180, strict like the hand-kept
// tour files need: a record ends at a line feed (a carriage return before it is
// dropped), a field that begins with '"' is quoted and may hold the separator,
// line breaks and "" for one quote; a quote in an unquoted field is an error, as
// is a closing quote not followed by the separator or the end of the line.
// Completely empty lines are skipped; blanks are part of their field. The first
// record read well fixes the number of fields for all later ones.
//
// A faulty record is reported and passed over, so that one slip in a hand-kept
// file costs only its own line: after a record with the wrong number of fields
// reading goes on behind it; after a syntax fault it goes on at the line after
// the one the faulty record began on, since a stray quote would otherwise
// swallow the records that follow it.
//
// One reader per text; not for concurrent use.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace events {

struct CsvError {
  std::size_t line = 0;    // 1-based line where the fault is (for a count, where the record starts)
  std::size_t column = 0;  // 1-based byte column; 0 when the fault is not a syntax error
  std::string cause;       // "wrong number of fields (5 expected, 1 found)", "bare quote in unquoted field", ...
                           // a short record holding commas adds "; a comma where a semicolon belongs?"

  // "line 3, column 7: bare quote in unquoted field", or "line 4: " and the cause.
  std::string text() const;
};

// What one read gave: true when the next record was read, false at the end of
// the input, or the fault of a record that was passed over.
using CsvRead = base::Result<bool, CsvError>;

class CsvReader {
 public:
  // `input` must outlive the reader.
  explicit CsvReader(std::string_view input, char separator = ';');

  // Reads the next record into `fields` (their storage is reused from record
  // to record). After a fault the next call goes on behind the faulty record.
  CsvRead read(std::vector<std::string>& fields);
  // The line on which the record last returned by read() begins.
  std::size_t recordLine() const { return recordLine_; }

 private:
  enum class FieldEnd { kSeparator, kRecordEnd, kError };

  bool skipEmptyLines();
  FieldEnd readQuoted(std::string& field);
  FieldEnd readUnquoted(std::string& field);
  FieldEnd endOfField();
  bool atLineEnd() const;
  void consumeLineEnd();
  // Records the fault that the current read() returns.
  void fail(std::size_t line, std::size_t column, std::string cause);
  void skipPastRecordStartLine();
  // The hint added to a short record that holds commas, the slip a hand
  // editor most often makes in a semicolon file; empty otherwise.
  std::string_view commaHint(const std::vector<std::string>& fields) const;
  std::size_t column() const { return pos_ - lineStart_ + 1; }

  std::string_view input_;
  char separator_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t lineStart_ = 0;
  std::size_t recordLine_ = 0;
  std::size_t recordStart_ = 0;  // offset of the record last begun
  bool resync_ = false;          // the last record had a syntax fault
  std::size_t fieldCount_ = 0;  // 0 until the first record fixes it
  CsvError fault_;  // of the record being read
};

}  // namespace events
