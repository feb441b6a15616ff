/*
 * Turns HTML into plain text in one forward pass, without building a tree. plainTextOf splits the
 * input into tags, comments, character references and runs of words; tags steer the layout kept by
 * a TextWriter, while words and decoded references join its current line. Body text and attribute
 * values share one reference decoder. State carried from tag to tag is the element being skipped,
 * the open link's address and where that link began in the line.
 */
#include "mail/plain_text.hpp"

#include <array>
#include <cstdint>

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace mail {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Elements whose start and end begin a new line.
constexpr std::array<std::string_view, 18> kBlocks = {
    "p",  "div", "table", "h1", "h2",         "h3",      "h4",     "h5",     "h6",
    "ul", "ol",  "hr",    "blockquote", "section", "header", "footer", "article", "main"};
// Elements that stand on a line of their own, without an empty line between them.
constexpr std::array<std::string_view, 2> kLines = {"tr", "li"};
// Elements whose content is no text for the reader.
constexpr std::array<std::string_view, 4> kHidden = {"head", "style", "script", "title"};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// Decodes the reference at text[at] ("&...;") into `out`; returns its length,
// 0 when it is none that is known (the "&" then stands for itself).
std::size_t decodeReference(std::string_view text, std::size_t at, std::string& out) {
  const std::size_t end = text.find(';', at);
  // The distance limit keeps a bare "&" from pairing with a semicolon far on in the text;
  // "&#x10FFFF;" still fits, with a distance of 9.
  if (end == std::string_view::npos || end - at > 10) return 0;
  const std::string_view name = text.substr(at + 1, end - at - 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNamed = {{
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
      {"nbsp", " "}, {"euro", "€"}, {"middot", "·"}}};
  for (const auto& [n, v] : kNamed) {
    if (n == name) {
      out += v;
      return end - at + 1;
    }
  }
  if (name.size() < 2 || name[0] != '#') return 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  std::uint32_t code = 0;
  // "&#8364;" runs through 8, 83, 836 and 8364, the euro sign, and the length returned is 8.
  for (char c : name.substr(hex ? 2 : 1)) {
    const int digit = hex ? base::hexDigitValue(c) : isDigit(c) ? c - '0' : -1;
    if (digit < 0 || code > 0x10FFFF) return 0;
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  // A reference to no character (NUL, a surrogate, past U+10FFFF) stands for the replacement character.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  base::appendUtf8(out, code);
  return end - at + 1;
}

// The value of attribute `name` in a start tag's text, decoded; empty when absent.
std::string attribute(std::string_view tag, std::string_view name) {
  std::size_t at = 0;
  while ((at = tag.find(name, at)) != std::string_view::npos) {
    // A match must follow a blank, so "href" is not found inside "data-href".
    const bool starts = at > 0 && isSpace(tag[at - 1]);
    std::size_t p = at + name.size();
    at = p;
    if (!starts || p >= tag.size() || tag[p] != '=') continue;
    ++p;
    const char quote = p < tag.size() && (tag[p] == '"' || tag[p] == '\'') ? tag[p] : 0;
    if (quote != 0) ++p;
    std::size_t end = quote != 0 ? tag.find(quote, p) : tag.find_first_of(" \t\r\n>", p);
    if (end == std::string_view::npos) end = tag.size();
    std::string value;
    for (std::size_t i = p; i < end; ++i) {
      std::size_t used = tag[i] == '&' ? decodeReference(tag, i, value) : 0;
      if (used == 0) value += tag[i];
      else i += used - 1;
    }
    return value;
  }
  return {};
}

// Finished lines are in out_, the one being written in line_. A blank in the text is only
// remembered until more words follow, so runs collapse and " a \n b " becomes "a b".
class TextWriter {
 public:
  void text(std::string_view words) {
    for (char c : words) {
      if (isSpace(c)) {
        pendingBlank_ = !line_.empty();
        continue;
      }
      if (pendingBlank_) line_ += ' ';
      pendingBlank_ = false;
      line_ += c;
    }
  }
  // Adds its argument unchanged, blanks included, where text() would collapse them; the "- " of a
  // list item relies on this.
  void word(std::string_view decoded) {
    if (pendingBlank_) line_ += ' ';
    pendingBlank_ = false;
    line_ += decoded;
  }
  void blank() { pendingBlank_ = !line_.empty(); }
  void lineBreak() {
    out_ += line_;
    out_ += '\n';
    line_.clear();
    pendingBlank_ = false;
  }
  // A new block: ends the line, and keeps one empty line between blocks.
  void block() {
    // After "<p>a</p>" the output is "a" and two line ends, so a following "<p>" adds nothing. At
    // the very start no empty line is written.
    if (!line_.empty()) lineBreak();
    if (!out_.empty() && !out_.ends_with("\n\n")) out_ += '\n';
  }
  const std::string& line() const { return line_; }
  // Trims the empty lines that closing blocks leave, then moves the text out, so this must be the
  // last call on a writer.
  std::string finish() {
    if (!line_.empty()) lineBreak();
    while (out_.ends_with("\n\n")) out_.pop_back();
    return std::move(out_);
  }

 private:
  std::string out_;
  std::string line_;
  bool pendingBlank_ = false;
};

// Stops at the first character that is no letter or digit: "br/" gives "br", while "!DOCTYPE html"
// gives an empty name, which matches no branch, so the tag is dropped.
std::string lowerName(std::string_view tag) {
  std::string name;
  for (char c : tag) {
    if (!isAlnum(c)) break;
    name += base::asciiLower(c);
  }
  return name;
}

}  // namespace

std::string plainTextOf(std::string_view html) {
  TextWriter writer;
  std::string hiddenUntil;  // the end tag that ends hidden content
  std::string link;         // the address of the open link
  std::size_t linkStart = 0;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      if (html.substr(i, 4) == "<!--") {
        std::size_t end = html.find("-->", i + 4);
        i = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      std::size_t end = html.find('>', i);
      if (end == std::string_view::npos) end = html.size();
      std::string_view tag = html.substr(i + 1, end - i - 1);
      i = end + 1;
      const bool closing = !tag.empty() && tag[0] == '/';
      const std::string name = lowerName(closing ? tag.substr(1) : tag);
      // Inside hidden content only the matching end tag counts, so the end of a title within head
      // does not end the skipping.
      if (!hiddenUntil.empty()) {
        if (closing && name == hiddenUntil) hiddenUntil.clear();
        continue;
      }
      if (!closing && isOneOf(name, kHidden)) {
        hiddenUntil = name;
      } else if (name == "br") {
        writer.lineBreak();
      } else if (isOneOf(name, kBlocks)) {
        writer.block();
      } else if (isOneOf(name, kLines)) {
        if (!writer.line().empty()) writer.lineBreak();
        if (name == "li" && !closing) writer.word("- ");
      } else if (name == "td" || name == "th") {
        writer.blank();
      } else if (name == "a" && !closing) {
        link = attribute(tag, "href");
        linkStart = writer.line().size();
      } else if (name == "a" && closing && !link.empty()) {
        // A line break inside the link can leave linkStart past the end of the line, where substr
        // would throw; std::min prevents that. The view holds only until the writer's line
        // changes.
        std::string_view shown = std::string_view(writer.line()).substr(
            std::min(linkStart, writer.line().size()));
        std::string_view target = link;
        if (target.starts_with("mailto:")) target.remove_prefix(7);
        // A link whose visible words already contain the address does not get it a second time.
        if (shown.find(target) == std::string_view::npos) writer.word(" (" + std::string(target) + ")");
        link.clear();
      }
      continue;
    }
    // At a "&" this run is empty and the reference below moves i on; an unknown one counts as a
    // single "&", so each round advances.
    std::size_t next = html.find_first_of("<&", i);
    if (next == std::string_view::npos) next = html.size();
    if (hiddenUntil.empty()) writer.text(html.substr(i, next - i));
    i = next;
    if (i < html.size() && html[i] == '&') {
      std::string decoded;
      std::size_t used = decodeReference(html, i, decoded);
      if (used == 0) {
        decoded.assign(1, '&');
        used = 1;
      }
      if (hiddenUntil.empty()) writer.word(decoded);
      i += used;
    }
  }
  return writer.finish();
}

}  // namespace mail
