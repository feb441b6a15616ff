/*
 * Splits a multipart/form-data body at its boundary and collects the named values that are not
 * files. One pass moves an offset from delimiter to delimiter; each part's header block is read
 * first and decides whether its content is copied or passed over. The parameter scanner also reads
 * each part's Content-Disposition. Values found before a failure stay in the caller's list.
 */
#include "web/internal/multipart.hpp"

#include "base/ascii.hpp"
#include "web/context.hpp"

namespace web {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A quoted-string value with its backslash escapes resolved.
std::string unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // The closing quote is never taken as escaped: "a\"b" gives a"b, while in "a\" the backslash
    // itself is kept.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

constexpr std::string_view kTooLarge = "multipart: message too large";
// A boundary missing, out of place or not followed by a whole part.
constexpr char kBrokenPart[] = "multipart: the body's boundaries do not frame whole parts";

// The content is a view into the body and valid only as long as it; the name is a copy.
struct Part {
  std::string name;
  bool isFile = false;
  std::string_view content;
};

// Reads the part headers in `head` (lines separated by CRLF) into `part`.
bool readPartHeaders(std::string_view head, Part& part) {
  while (!head.empty()) {
    std::size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    if (!base::equalsIgnoringAsciiCase(line.substr(0, colon), "Content-Disposition")) continue;
    std::string_view value = line.substr(colon + 1);
    // Any other disposition leaves the name as it was, and a part whose name stays empty is
    // skipped by the caller.
    if (mediaTypeOf(value) != "form-data") continue;
    part.name = mediaParameter(value, "name");
    // A filename parameter marks a file even when it is empty.
    const std::string lowered = base::asciiLowered(value);
    part.isFile = lowered.find("filename=") != std::string::npos ||
                  lowered.find("filename*=") != std::string::npos;
  }
  return true;
}

}  // namespace

std::string mediaTypeOf(std::string_view contentType) {
  return base::asciiLowered(trim(contentType.substr(0, contentType.find(';'))));
}

std::string mediaParameter(std::string_view contentType, std::string_view name) {
  std::size_t pos = contentType.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = contentType.substr(pos + 1);
    // A quoted value may hold ";": find the end of this parameter outside quotes.
    std::size_t end = 0;
    bool quoted = false;
    for (; end < rest.size(); ++end) {
      if (rest[end] == '"') quoted = !quoted;
      // An escaped quote must not end the quoted run. A backslash as the last character pushes end
      // one past the size; substr clamps that, and the test below ends the scan.
      if (rest[end] == '\\' && quoted) ++end;
      else if (rest[end] == ';' && !quoted) break;
    }
    std::string_view parameter = trim(rest.substr(0, end));
    std::size_t eq = parameter.find('=');
    if (eq != std::string_view::npos && base::equalsIgnoringAsciiCase(trim(parameter.substr(0, eq)), name)) {
      return unquote(trim(parameter.substr(eq + 1)));
    }
    // Moves to the ";" that ended this parameter: in form-data; name="a;b"; filename="x" the scan
    // goes from 9, with end at 11, to 21.
    pos = end < rest.size() ? pos + 1 + end : std::string_view::npos;
  }
  return {};
}

FormStatus parseMultipart(std::string_view body, std::string_view boundary, FormValues& out,
                          std::size_t maxValueBytes) {
  if (boundary.empty()) return base::fail("multipart: the Content-Type names no boundary");
  const std::string dashBoundary = "--" + std::string(boundary);
  // The line break before a boundary belongs to the delimiter, so it never ends up in a value.
  const std::string delimiter = "\r\n" + dashBoundary;
  // The preamble before the first boundary is ignored.
  std::size_t pos;
  if (body.starts_with(dashBoundary)) {
    pos = dashBoundary.size();
  } else {
    std::size_t first = body.find(delimiter);
    if (first == std::string_view::npos) return base::fail(kBrokenPart);
    pos = first + delimiter.size();
  }
  std::size_t valueBytes = 0;
  for (;;) {
    std::string_view rest = body.substr(pos);
    // Tested before the padding, since the closing delimiter needs no line break after it;
    // whatever follows is ignored.
    if (rest.starts_with("--")) return {};  // the closing delimiter
    // Transport padding after the boundary, then its line break.
    std::size_t lineEnd = rest.find("\r\n");
    if (lineEnd == std::string_view::npos || rest.substr(0, lineEnd).find_first_not_of(" \t") != std::string_view::npos) {
      return base::fail(kBrokenPart);
    }
    rest.remove_prefix(lineEnd + 2);
    // A part without headers starts with the blank line itself: its head is empty and 2 bytes are
    // skipped below instead of 4.
    std::size_t headEnd = rest.starts_with("\r\n") ? 0 : rest.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return base::fail(kBrokenPart);
    Part part;
    if (!readPartHeaders(rest.substr(0, headEnd), part)) {
      return base::fail("multipart: a part's header line has no colon");
    }
    std::size_t contentStart = headEnd + (headEnd == 0 ? 2 : 4);
    std::size_t contentEnd = rest.find(delimiter, contentStart);
    if (contentEnd == std::string_view::npos) return base::fail(kBrokenPart);
    part.content = rest.substr(contentStart, contentEnd - contentStart);
    if (!part.name.empty() && !part.isFile) {
      valueBytes += part.content.size();
      // Checked before the copy; a sum equal to the limit still passes.
      if (valueBytes > maxValueBytes) return base::fail(std::string(kTooLarge));
      out.emplace_back(std::move(part.name), std::string(part.content));
    }
    // The offset of rest in the body is added back, because contentEnd counts from the start of
    // the part's headers.
    pos = static_cast<std::size_t>(rest.data() - body.data()) + contentEnd + delimiter.size();
  }
}

}  // namespace web
