/*
 * Expands a printf-style format with template values, appending to the caller's string. One pass
 * copies literal text, parses each directive and takes the next operand from left to right; the
 * operand is formatted first and padded to its width afterwards. Mistakes in the format or
 * operands do not stop the output but appear in it as markers starting with "%!".
 */
#include "tmpl/internal/printf.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "tmpl/internal/print.hpp"

namespace tmpl {
namespace {

struct Directive {
  bool left = false;
  bool zero = false;
  // -1 means not given, which differs from 0: "%.0f" prints no decimals, while "%f" prints six.
  int width = -1;
  int precision = -1;
  char verb = 0;
};

// The marker shows verb, kind and value: "%d" with the text ab gives "%!d(text=ab)".
std::string badVerb(char verb, const Value& v) {
  std::string out = fmt::format("%!{}({}=", verb, kindName(v));
  printText(v, out);
  out += ')';
  return out;
}

// Takes only an int or a text, which formatOne checks before calling.
std::string hex(const Value& v) {
  if (v.kind() == Value::Kind::Int) {
    const std::int64_t i = v.integer();
    // Negating as unsigned also works for the smallest integer, whose magnitude does not fit the
    // signed type; -255 gives "-ff".
    return i < 0 ? fmt::format("-{:x}", -static_cast<std::uint64_t>(i)) : fmt::format("{:x}", i);
  }
  std::string out;
  // Without the cast, a byte above 127 could be formatted as a negative number where char is
  // signed. Two digits per byte keep leading zeros, so a newline gives "0a".
  for (char c : v.text()) out += fmt::format("{:02x}", static_cast<unsigned char>(c));
  return out;
}

// The operand formatted by one verb, before padding.
std::string formatOne(const Directive& directive, const Value& v) {
  const bool isInt = v.kind() == Value::Kind::Int;
  const bool isText = v.kind() == Value::Kind::Text;
  switch (directive.verb) {
    case 's':
    case 'v': {
      std::string out;
      printText(v, out);
      if (directive.precision >= 0 && isText && out.size() > static_cast<std::size_t>(directive.precision)) {
        out.resize(static_cast<std::size_t>(directive.precision));
      }
      return out;
    }
    case 'd': return isInt ? fmt::format("{}", v.integer()) : badVerb('d', v);
    case 'q': return isText ? base::quotedText(v.text()) : badVerb('q', v);
    case 'x': return isInt || isText ? hex(v) : badVerb('x', v);
    case 'f':
      if (!isInt) return badVerb('f', v);
      return fmt::format("{:.{}f}", static_cast<double>(v.integer()), directive.precision < 0 ? 6 : directive.precision);
    default: return badVerb(directive.verb, v);
  }
}

// Width is a minimum counted in bytes: longer text is never cut. The left flag wins over the zero
// flag.
void pad(const Directive& directive, std::string text, std::string& out) {
  const std::size_t width = directive.width < 0 ? 0 : static_cast<std::size_t>(directive.width);
  if (text.size() >= width) {
    out += text;
    return;
  }
  const std::size_t fill = width - text.size();
  if (directive.left) {
    out += text;
    out.append(fill, ' ');
  } else if (directive.zero && directive.verb != 's' && directive.verb != 'q') {
    // Zeros go between sign and digits: "%05d" with -42 gives "-0042".
    std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    out.append(text, 0, sign);
    out.append(fill, '0');
    out.append(text, sign);
  } else {
    out.append(fill, ' ');
    out += text;
  }
}

// %s or %v without width or precision: the operand's text form as it is.
bool plain(const Directive& directive) {
  return (directive.verb == 's' || directive.verb == 'v') && directive.width < 0 && directive.precision < 0;
}

// Leaves i after the digits it read; with none it returns 0, so "%.f" means precision 0. The bound
// keeps results at 99999 or less, so n cannot overflow.
int readNumber(std::string_view format, std::size_t& i) {
  int n = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9' && n < 10000) n = n * 10 + (format[i++] - '0');
  return n;
}

}  // namespace

void appendPrintf(std::string_view format, std::span<const Value> args, std::string& out) {
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      // The text up to the next verb in one piece.
      const std::size_t verb = std::min(format.find('%', i), format.size());
      out.append(format, i, verb - i);
      // The loop's own increment then lands on the '%', or on the end when no directive follows.
      i = verb - 1;
      continue;
    }
    Directive directive;
    ++i;
    for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i) {
      (format[i] == '-' ? directive.left : directive.zero) = true;
    }
    // Leading zeros were already taken as flags, so a width starts with 1 to 9.
    if (i < format.size() && format[i] >= '1' && format[i] <= '9') directive.width = readNumber(format, i);
    if (i < format.size() && format[i] == '.') {
      ++i;
      directive.precision = readNumber(format, i);
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    directive.verb = format[i];
    // "%%" consumes no operand.
    if (directive.verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += fmt::format("%!{}(MISSING)", directive.verb);
      continue;
    }
    const Value& arg = args[next++];
    if (plain(directive) && arg.kind() == Value::Kind::Text) {
      out += arg.text();  // the most common verb, a text as it is
      continue;
    }
    pad(directive, formatOne(directive, arg), out);
  }
  // Operands left over are listed: "%d" with 1 and 2 gives "1%!(EXTRA int=2)".
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += kindName(args[k]);
      out += '=';
      printText(args[k], out);
    }
    out += ')';
  }
}

}  // namespace tmpl
