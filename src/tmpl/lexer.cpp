/*
 * Walks a template text from front to back and turns it into one token list. run() finds the next
 * "{{", gives the stretch before it to addText and the action to action(), which reads tokens up
 * to a closing delimiter. The readers of tokens move pos_ past what they consumed, so the next
 * step goes on from there. A left trim marker edits the Text token already in the list; a right
 * one is remembered in trimNext_ until the next text is added. An End token closes the list, and
 * the parser relies on it.
 */
#include "tmpl/internal/lexer.hpp"

#include <charconv>
#include <string_view>

#include "tmpl/errors.hpp"

namespace tmpl {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
constexpr std::string_view kKeywords[] = {"if",       "else",  "end",      "range",
                                          "with",     "define", "template", "block",
                                          "break",    "continue"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
 public:
  explicit Lexer(const Source& source) : source_(source), text_(source.text) {}

  std::vector<Token> run() {
    while (pos_ < text_.size()) {
      std::size_t open = text_.find(kOpen, pos_);
      if (open == std::string_view::npos) open = text_.size();
      // Called even when `open` equals pos_, as between two actions side by side: addText then
      // adds nothing but still clears trimNext_, so a "-}}" cannot reach past the next action. In
      // "{{a -}}{{b}}  x" the two blanks before x stay.
      addText(pos_, open);
      if (open == text_.size()) break;
      action(open);
    }
    tokens_.push_back(Token{Tok::End, static_cast<std::uint32_t>(text_.size()), {}});
    return std::move(tokens_);
  }

 private:
  [[noreturn]] void fail(std::size_t at, std::string_view what) {
    throw ParseError(positioned(Pos{&source_, static_cast<std::uint32_t>(at)}, what));
  }

  void addText(std::size_t begin, std::size_t end) {
    if (trimNext_) {
      while (begin < end && isBlank(text_[begin])) ++begin;
      trimNext_ = false;
    }
    if (begin < end) {
      tokens_.push_back(Token{Tok::Text, static_cast<std::uint32_t>(begin),
                              std::string(text_.substr(begin, end - begin))});
    }
  }

  // Works on the last token if it is a Text. One made of blanks alone is dropped, so no empty Text
  // stays in the list.
  void trimPreviousText() {
    if (tokens_.empty() || tokens_.back().kind != Tok::Text) return;
    std::string& t = tokens_.back().text;
    while (!t.empty() && isBlank(t.back())) t.pop_back();
    if (t.empty()) tokens_.pop_back();
  }

  // Is there a right delimiter at p, with or without its trim marker? Sets `length`.
  bool closeAt(std::size_t p, std::size_t& length, bool& trim) const {
    if (text_.substr(p, 2) == kClose) {
      length = 2;
      trim = false;
      return true;
    }
    if (p < text_.size() && isBlank(text_[p]) && text_.substr(p + 1, 3) == "-}}") {
      length = 4;
      trim = true;
      return true;
    }
    return false;
  }

  void action(std::size_t open) {
    pos_ = open + kOpen.size();
    // The blank after the minus is what makes it a trim marker: "{{- 3}}" trims the text before
    // it, while "{{-3}}" leaves that text alone and holds the number -3.
    if (pos_ + 1 < text_.size() && text_[pos_] == '-' && isBlank(text_[pos_ + 1])) {
      trimPreviousText();
      pos_ += 2;
    }
    std::size_t afterBlanks = pos_;
    while (afterBlanks < text_.size() && isBlank(text_[afterBlanks])) ++afterBlanks;
    // Tested before Open is pushed, so a comment leaves nothing behind, and the texts on its two
    // sides can become neighbouring Text tokens.
    if (text_.substr(afterBlanks, 2) == "/*") {
      comment(open, afterBlanks);
      return;
    }
    tokens_.push_back(Token{Tok::Open, static_cast<std::uint32_t>(open), {}});
    bool blankBefore = true;
    while (true) {
      std::size_t length = 0;
      bool trim = false;
      // The end is tested before blanks are skipped, because " -}}" begins with one: with that
      // blank gone, the minus would reach token() and fail there.
      if (closeAt(pos_, length, trim)) {
        tokens_.push_back(Token{Tok::Close, static_cast<std::uint32_t>(pos_), {}});
        pos_ += length;
        trimNext_ = trim;
        return;
      }
      if (pos_ >= text_.size()) fail(open, "action is not closed by }}");
      if (isBlank(text_[pos_])) {
        ++pos_;
        blankBefore = true;
        continue;
      }
      token(blankBefore);
      blankBefore = false;
    }
  }

  void comment(std::size_t open, std::size_t start) {
    std::size_t end = text_.find("*/", start + 2);
    if (end == std::string_view::npos) fail(open, "comment is not closed by */}}");
    pos_ = end + 2;
    while (pos_ < text_.size() && isBlank(text_[pos_]) && text_.substr(pos_, 4) != " -}}") ++pos_;
    std::size_t length = 0;
    bool trim = false;
    if (!closeAt(pos_, length, trim)) fail(open, "a comment must end right before }}");
    pos_ += length;
    trimNext_ = trim;
  }

  void push(Tok kind, std::size_t at, std::string text, bool attached, std::int64_t number = 0) {
    tokens_.push_back(Token{kind, static_cast<std::uint32_t>(at), std::move(text), number, attached});
  }

  void token(bool blankBefore) {
    const std::size_t at = pos_;
    const bool attached = !blankBefore;
    const char c = text_[pos_];
    auto single = [&](Tok kind) {
      ++pos_;
      push(kind, at, {}, attached);
    };
    switch (c) {
      case '|': return single(Tok::Pipe);
      case '(': return single(Tok::LParen);
      case ')': return single(Tok::RParen);
      case ',': return single(Tok::Comma);
      case '=': return single(Tok::Assign);
      case ':':
        if (text_.substr(pos_, 2) != ":=") fail(at, "\":\" stands only in \":=\"");
        pos_ += 2;
        return push(Tok::Declare, at, {}, attached);
      case '"': return push(Tok::String, at, quoted(), attached);
      case '`': return push(Tok::String, at, raw(), attached);
      case '.': return dotOrField(attached);
      case '$': return push(Tok::Variable, at, std::string(word(pos_ + 1, at, "$")), attached);
      default: break;
    }
    if (isDigit(c) || ((c == '-' || c == '+') && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1]))) {
      return number(attached);
    }
    if (!isAlnum(c)) fail(at, std::string("character \"") + c + "\" has no meaning in an action");
    // Whole words are compared, so "ending" is an Ident. The reserved words are taken out first,
    // so a function registered under one of them cannot be called.
    std::string_view w = word(pos_, at, "");
    if (w == "true" || w == "false") return push(Tok::Bool, at, {}, attached, w == "true");
    if (w == "nil") return push(Tok::Nil, at, {}, attached);
    for (std::string_view k : kKeywords) {
      if (w == k) return push(Tok::Keyword, at, std::string(w), attached);
    }
    push(Tok::Ident, at, std::string(w), attached);
  }

  // Reads [A-Za-z0-9_]* from `from`, moving pos_ past it; returns prefix + word.
  std::string_view word(std::size_t from, std::size_t at, std::string_view prefix) {
    std::size_t end = from;
    while (end < text_.size() && isAlnum(text_[end])) ++end;
    pos_ = end;
    return text_.substr(at, prefix.size() + (end - from));
  }

  // ".A.B" becomes two Field tokens, the second one attached. The parser joins them by that flag,
  // whereas ".A .B" stays two operands.
  void dotOrField(bool attached) {
    const std::size_t at = pos_;
    std::size_t end = pos_ + 1;
    while (end < text_.size() && isAlnum(text_[end])) ++end;
    pos_ = end;
    if (end == at + 1) return push(Tok::Dot, at, {}, attached);
    push(Tok::Field, at, std::string(text_.substr(at + 1, end - at - 1)), attached);
  }

  void number(bool attached) {
    const std::size_t at = pos_;
    // Letters are scanned along with the digits, so "12ab" fails as a whole instead of becoming 12
    // and a word. A "." ends the number: "1.5" gives 1 and an attached Field "5", which the parser
    // refuses after a literal.
    std::size_t end = pos_ + 1;
    while (end < text_.size() && isAlnum(text_[end])) ++end;
    std::string_view digits = text_.substr(at, end - at);
    // from_chars accepts a leading minus but no plus.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The first test catches values outside 64 bits, the second leftovers such as the "x1F" of
    // "0x1F".
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
      fail(at, "\"" + std::string(text_.substr(at, end - at)) + "\" is not a number");
    }
    pos_ = end;
    push(Tok::Number, at, {}, attached, value);
  }

  std::string raw() {
    const std::size_t at = pos_;
    std::size_t end = text_.find('`', pos_ + 1);
    if (end == std::string_view::npos) fail(at, "text in back quotes is not closed");
    pos_ = end + 1;
    return std::string(text_.substr(at + 1, end - at - 1));
  }

  std::string quoted() {
    const std::size_t at = pos_;
    std::string value;
    std::size_t p = pos_ + 1;
    while (true) {
      if (p >= text_.size() || text_[p] == '\n') fail(at, "text in double quotes is not closed on its line");
      char c = text_[p++];
      if (c == '"') break;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (p >= text_.size()) fail(at, "text in double quotes is not closed on its line");
      char e = text_[p++];
      switch (e) {
        case '"': value += '"'; break;
        case '\\': value += '\\'; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'u': p = unicodeEscape(p, value, at); break;
        default: fail(p - 2, std::string("\"\\") + e + "\" is no escape a quoted text knows");
      }
    }
    pos_ = p;
    return value;
  }

  std::size_t unicodeEscape(std::size_t p, std::string& value, std::size_t at) {
    unsigned code = 0;
    auto [ptr, ec] = std::from_chars(text_.data() + p, text_.data() + std::min(p + 4, text_.size()), code, 16);
    if (ec != std::errc() || ptr != text_.data() + p + 4) fail(at, "\\u in a quoted text takes 4 hex digits");
    // A surrogate has no UTF-8 form of its own, so characters above FFFF must be typed directly.
    if (code >= 0xD800 && code <= 0xDFFF) fail(at, "\\u in a quoted text names half of a surrogate pair");
    if (code < 0x80) {
      value += static_cast<char>(code);
    } else if (code < 0x800) {
      value += static_cast<char>(0xC0 | (code >> 6));
      value += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      value += static_cast<char>(0xE0 | (code >> 12));
      value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      value += static_cast<char>(0x80 | (code & 0x3F));
    }
    return p + 4;
  }

  const Source& source_;
  std::string_view text_;
  std::size_t pos_ = 0;
  bool trimNext_ = false;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> lex(const Source& source) { return Lexer(source).run(); }

}  // namespace tmpl
