/*
 * Guesses a media type from the first bytes of a body. The tests run from specific to general:
 * markup after any leading blanks, then signatures at the very first byte, then a scan for binary
 * bytes. The first hit decides, and a body that matches nothing, an empty one included, is plain
 * text.
 */
#include "web/internal/sniff.hpp"

#include <array>
#include <cstddef>

namespace web {
namespace {

constexpr std::size_t kSniffLength = 512;  // the standard looks at no more than this

bool isWhiteSpace(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A tag name is matched without regard to case and must end in a blank or ">".
bool matchesHtmlPattern(std::string_view data, std::string_view pattern) {
  if (data.size() < pattern.size() + 1) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    unsigned char p = static_cast<unsigned char>(pattern[i]);
    // Clearing bit 0x20 turns "h" (0x68) into "H" (0x48). Only letters of the pattern get this, so
    // patterns must be in upper case, and "<" or "1" must match exactly.
    if (p >= 'A' && p <= 'Z') c &= 0xDF;
    if (c != p) return false;
  }
  unsigned char end = static_cast<unsigned char>(data[pattern.size()]);
  // Keeps "<B" from taking "<body>": the byte after the match is "o".
  return end == ' ' || end == '>';
}

constexpr std::array<std::string_view, 17> kHtmlPatterns = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR",  "<P",   "<!--"};

struct Signature {
  std::string_view prefix;
  std::string_view type;
};

// The size must equal the number of entries: a spare one would have an empty prefix, which every
// body starts with.
constexpr std::array<Signature, 11> kSignatures = {{
    {"%PDF-", "application/pdf"},
    {"%!PS-Adobe-", "application/postscript"},
    {"\xFE\xFF", "text/plain; charset=utf-16be"},
    {"\xFF\xFE", "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF", "text/plain; charset=utf-8"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"\x89PNG\x0D\x0A\x1A\x0A", "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {"PK\x03\x04", "application/zip"},
    {"\x1F\x8B\x08", "application/x-gzip"},
}};

// Bytes that never occur in text: the standard's "binary data bytes".
bool isBinaryByte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

std::string_view sniffContentType(std::string_view body) {
  std::string_view data = body.substr(0, kSniffLength);
  std::size_t start = 0;
  while (start < data.size() && isWhiteSpace(static_cast<unsigned char>(data[start]))) ++start;
  std::string_view text = data.substr(start);
  for (std::string_view pattern : kHtmlPatterns) {
    if (matchesHtmlPattern(text, pattern)) return "text/html; charset=utf-8";
  }
  if (text.starts_with("<?xml")) return "text/xml; charset=utf-8";
  // Matched against data, not text, so a leading blank rules a signature out.
  for (const Signature& s : kSignatures) {
    if (data.starts_with(s.prefix)) return s.type;
  }
  for (char c : data) {
    if (isBinaryByte(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace web
