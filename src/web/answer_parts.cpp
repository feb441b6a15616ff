/*
 * Works out the parts of an answer that depend on a status, a body or a redirect target. Sniffing
 * runs an ordered series of tests, HTML tags, XML, byte signatures, then a scan for binary bytes,
 * and the first hit decides. A redirect target with a scheme or a leading "//" passes unchanged;
 * others are joined to the request path and cleaned. No state is kept, and the views returned for
 * texts and types refer to string literals, so they stay valid.
 */
#include "web/internal/answer_parts.hpp"

#include <array>
#include <cstddef>

#include "base/path.hpp"

namespace web {
namespace {

constexpr std::size_t kSniffLength = 512;  // the standard looks at no more than this

bool isWhiteSpace(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A tag name is matched without regard to case and must end in a blank or ">".
bool matchesHtmlPattern(std::string_view data, std::string_view pattern) {
  // The extra byte is the one that must end the tag: "<B" alone does not match, "<B>" does.
  if (data.size() < pattern.size() + 1) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    unsigned char p = static_cast<unsigned char>(pattern[i]);
    // Clearing bit 0x20 turns "d" (0x64) into "D" (0x44). Only letters of the pattern fold;
    // masking the "1" of "<H1" (0x31) would give 0x11 and never match.
    if (p >= 'A' && p <= 'Z') c &= 0xDF;
    if (c != p) return false;
  }
  unsigned char end = static_cast<unsigned char>(data[pattern.size()]);
  return end == ' ' || end == '>';
}

constexpr std::array<std::string_view, 17> kHtmlPatterns = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR",  "<P",   "<!--"};

struct Signature {
  std::string_view prefix;
  std::string_view type;
};

// Each view takes its length from the literal's terminating zero, so a prefix containing a zero
// byte would be cut short there.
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
  // Tab, line feed, form feed, carriage return and escape (0x1B) are left out, and so are bytes
  // from 0x80 up, which lets UTF-8 text pass.
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

bool isSchemeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string_view statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "";
  }
}

std::string_view sniffContentType(std::string_view body) {
  std::string_view data = body.substr(0, kSniffLength);
  // Leading blanks are skipped for the HTML and XML tests only. Signatures are compared from the
  // very first byte, so " %PDF-" is not taken for a PDF.
  std::size_t start = 0;
  while (start < data.size() && isWhiteSpace(static_cast<unsigned char>(data[start]))) ++start;
  std::string_view text = data.substr(start);
  for (std::string_view pattern : kHtmlPatterns) {
    if (matchesHtmlPattern(text, pattern)) return "text/html; charset=utf-8";
  }
  if (text.starts_with("<?xml")) return "text/xml; charset=utf-8";
  for (const Signature& s : kSignatures) {
    if (data.starts_with(s.prefix)) return s.type;
  }
  for (char c : data) {
    if (isBinaryByte(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  // An empty body also ends here, since no test matches it.
  return "text/plain; charset=utf-8";
}

// "//host/x" and "mailto:a" count as full; "/a:b" does not, because "/" cannot stand in a scheme,
// nor does "1a:b", whose first character is no letter.
bool isFullAddress(std::string_view target) {
  if (target.starts_with("//")) return true;
  std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!isSchemeChar(target[i], i == 0)) return false;
  }
  return true;
}

std::string resolveRedirectTarget(std::string_view target, std::string_view requestPath) {
  if (isFullAddress(target)) return std::string(target);
  // The query and fragment are set aside so that dots and slashes in them escape the path
  // cleaning.
  std::size_t tailStart = target.find_first_of("?#");
  std::string_view tail = tailStart == std::string_view::npos ? std::string_view{} : target.substr(tailStart);
  std::string path(target.substr(0, tailStart));
  if (path.empty() || path.front() != '/') {
    std::string_view base = requestPath.empty() ? std::string_view{"/"} : requestPath;
    // Keeps the request path up to its last slash: "../b" requested from "/a/c/d" is cleaned as
    // "/a/c/../b".
    std::string dir(base.substr(0, base.rfind('/') + 1));
    path = dir + path;
  }
  // Noted before cleaning, which may drop the final slash; the check afterwards keeps a bare "/"
  // from becoming "//".
  const bool trailingSlash = path.back() == '/';
  std::string cleaned = base::cleanPath(path);
  if (trailingSlash && cleaned.back() != '/') cleaned += '/';
  cleaned += tail;
  return cleaned;
}

}  // namespace web
