#pragma once
// Splits a template file into text and the tokens of its actions.
// Trim markers ("{{- ", " -}}") are applied here: the neighbouring text loses its
// blanks. Comments ("{{/* ... */}}") leave no token. Throws ParseError.
#include <cstdint>
#include <string>
#include <vector>

#include "tmpl/internal/source.hpp"

namespace tmpl {

enum class Tok : std::uint8_t {
  Text,      // template text; `text` holds it
  Open,      // "{{"
  Close,     // "}}"
  Keyword,   // if else end range with define template block break continue
  Ident,     // a function name
  Field,     // ".Name"; `text` holds Name
  Variable,  // "$x" or "$"; `text` holds "$x" or "$"
  Dot,       // "."
  String,    // quoted or raw; `text` holds the decoded value
  Number,    // `number`
  Bool,      // `number` is 1 or 0
  Nil,
  Pipe,
  LParen,
  RParen,
  Declare,   // ":="
  Assign,    // "="
  Comma,
  End,       // end of file
};

struct Token {
  Tok kind;
  std::uint32_t offset;
  std::string text;
  std::int64_t number = 0;
  bool attached = false;  // no blank between this token and the previous one
};

std::vector<Token> lex(const Source& source);

}  // namespace tmpl
