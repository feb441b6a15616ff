/*
 * Reads one mail address, bare or with a display name, and writes such a pair back as header text.
 * The parser is a recursive descent over a single position: it first tries the whole text as a
 * bare address, then rewinds and reads a name followed by an address in angle brackets. Its steps
 * share the position and one error text, which a failing step sets before it returns, so the error
 * must be cleared between the two attempts.
 */
#include "mail/address.hpp"

#include <cctype>
#include <optional>

namespace mail {
namespace {

// RFC 5322 atext, plus any byte of a UTF-8 sequence (RFC 6532).
bool isAtext(unsigned char c) {
  // Decided before isalnum, so the locale has a say over ASCII bytes only.
  if (c >= 0x80) return true;
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Good for one parse, since the position and error are not reset at its start. It holds a view, so
// the text must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  AddressResult parse() {
    skipCfws();
    if (atEnd()) return fail("no address given");
    std::size_t start = pos_;
    std::string specError;
    if (auto bare = addrSpec()) {
      if (endsHere()) return Address{{}, *bare};
      specError = "more than one address";
    } else {
      specError = error_;
    }
    pos_ = start;
    // An error left from the first attempt would make the phrase below look failed.
    error_.clear();
    std::string name = phrase();
    if (!error_.empty()) return fail(error_);
    if (!consume('<')) {
      // Without an angle-addr the text was meant as a bare address: say what is wrong with it.
      bool meantAsAddrSpec = text_.find('@') != std::string_view::npos;
      return fail(meantAsAddrSpec ? specError : "neither an @ nor an address in <>");
    }
    auto bare = addrSpec();
    if (!bare) return fail(error_);
    if (!consume('>')) return fail("a < without its >");
    if (!endsHere()) return fail("more than one address");
    return Address{name, *bare};
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  // The zero at the end equals none of the characters the callers compare with, so they need no
  // end check of their own.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  static AddressResult fail(std::string why) { return base::fail(std::move(why)); }

  // Blanks and comments before c stay skipped even when c is not found.
  bool consume(char c) {
    skipCfws();
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  bool endsHere() {
    skipCfws();
    // An unclosed comment also runs to the end of the text, so reaching the end is not enough:
    // "a@b (x" must not pass.
    return atEnd() && error_.empty();
  }

  // Blanks and (possibly nested) comments.
  void skipCfws() {
    while (!atEnd()) {
      if (isBlank(peek())) {
        ++pos_;
      } else if (peek() == '(') {
        if (!skipComment()) return;
      } else {
        return;
      }
    }
  }

  // Called with the position on the opening bracket, so the first round raises the depth to 1. In
  // "(a(b)c)" the first closing bracket lowers it from 2 to 1 and the second ends the comment.
  bool skipComment() {
    int depth = 0;
    while (!atEnd()) {
      char c = text_[pos_++];
      if (c == '\\' && !atEnd()) {
        ++pos_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return true;
      } else if (static_cast<unsigned char>(c) < 0x20 && !isBlank(c)) {
        break;
      }
    }
    error_ = "a ( without its )";
    return false;
  }

  // Takes the longest run, which may be empty. Dots are accepted wherever they stand; callers that
  // need them well placed apply validDotAtom afterwards.
  std::string atom(bool allowDots) {
    std::size_t start = pos_;
    while (!atEnd() && (isAtext(static_cast<unsigned char>(peek())) || (allowDots && peek() == '.'))) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // A quoted string, unquoted; nullopt (with error_) when it does not close.
  std::optional<std::string> quotedString() {
    ++pos_;  // the opening quote
    std::string out;
    while (!atEnd()) {
      char c = text_[pos_++];
      if (c == '"') return out;
      if (c == '\\') {
        if (atEnd()) break;
        c = text_[pos_++];
      }
      // Reached by escaped characters too, so a backslash does not let a CR or LF through. The
      // cast keeps UTF-8 bytes, negative where char is signed, from counting as control
      // characters.
      if (static_cast<unsigned char>(c) < 0x20 && !isBlank(c)) {
        error_ = "a character quoted text may not hold";
        return std::nullopt;
      }
      if (c == 0x7F) {
        error_ = "a character quoted text may not hold";
        return std::nullopt;
      }
      out += c;
    }
    error_ = "a quote without its closing quote";
    return std::nullopt;
  }

  bool validDotAtom(const std::string& s) const {
    return !s.empty() && s.front() != '.' && s.back() != '.' && s.find("..") == std::string::npos;
  }

  std::optional<std::string> localPart() {
    skipCfws();
    if (peek() == '"') {
      auto quoted = quotedString();
      if (!quoted) return std::nullopt;
      // Quoted again with its quotes and backslashes escaped, so the address
      // stays one valid local part ("a\"b"@x, not "a"b"@x).
      std::string local = "\"";
      for (char c : *quoted) {
        if (c == '"' || c == '\\') local += '\\';
        local += c;
      }
      return local + "\"";
    }
    std::string local = atom(true);
    if (local.empty()) {
      error_ = "nothing before the @";
      return std::nullopt;
    }
    if (!validDotAtom(local)) {
      error_ = "a dot at the start or end of the part before the @, or two in a row";
      return std::nullopt;
    }
    return local;
  }

  std::optional<std::string> domain() {
    skipCfws();
    if (peek() == '[') {
      std::size_t close = text_.find(']', pos_);
      // Without a closing bracket the count is 0 and the literal empty, which fails below before
      // the position is computed from close.
      std::string literal(text_.substr(pos_, close == std::string_view::npos ? 0 : close - pos_ + 1));
      for (unsigned char c : literal) {
        if (c < 0x21 || c == 0x7F || c == '\\') literal.clear();
      }
      if (literal.empty()) {
        error_ = "a bracketed domain that is not well formed";
        return std::nullopt;
      }
      pos_ = close + 1;
      return literal;
    }
    // One label without a dot is accepted, so "zoe@localhost" parses.
    std::string name = atom(true);
    if (!validDotAtom(name)) {
      error_ = name.empty() ? "nothing after the @" : "a dot at the start or end of the domain, or two in a row";
      return std::nullopt;
    }
    return name;
  }

  // Blanks and comments around the @ are dropped: "a @ b" gives "a@b". On failure the position
  // stays where reading stopped, and going back is up to the caller.
  std::optional<std::string> addrSpec() {
    auto local = localPart();
    if (!local) return std::nullopt;
    skipCfws();
    if (peek() != '@') {
      error_ = "no @ between the name and the domain";
      return std::nullopt;
    }
    ++pos_;
    auto host = domain();
    if (!host) return std::nullopt;
    return *local + "@" + *host;
  }

  // Words (atoms, quoted strings, and the dots of obsolete phrases) joined by one blank.
  std::string phrase() {
    std::string name;
    for (;;) {
      skipCfws();
      std::string word;
      if (peek() == '"') {
        auto quoted = quotedString();
        if (!quoted) return {};
        word = *quoted;
      } else {
        word = atom(true);
        // The first character that cannot begin a word, such as <, ends the phrase and is left for
        // the caller.
        if (word.empty()) return name;
      }
      if (!name.empty()) name += ' ';
      name += word;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

AddressResult parseAddress(std::string_view text) { return Parser(text).parse(); }

// The escapes are the ones quotedString removes, so a name holding a quote or a backslash reads
// back unchanged through parseAddress.
std::string formatAddress(std::string_view name, std::string_view address) {
  if (name.empty()) return std::string(address);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\" <";
  out.append(address).append(">");
  return out;
}

}  // namespace mail
