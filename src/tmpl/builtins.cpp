/*
 * Looks up the built-in functions of templates by name and runs them on values that are already
 * evaluated. findBuiltin turns a name into an id, and callBuiltin switches on that id, checks the
 * arguments and hands them to a helper. Wrong use ends in a ValueError whose text says what was
 * expected. The names "and" and "or" are found like the others, but calling them here throws, so
 * the executor has to handle those ids itself.
 */
#include "tmpl/internal/builtins.hpp"

#include <string>

#include "tmpl/errors.hpp"
#include "tmpl/escape.hpp"
#include "tmpl/internal/printf.hpp"
#include "tmpl/internal/print.hpp"

namespace tmpl {
namespace {

struct Named {
  std::string_view name;
  BuiltinId id;
};

constexpr Named kBuiltins[] = {
    {"and", BuiltinId::And},     {"or", BuiltinId::Or},         {"not", BuiltinId::Not},
    {"len", BuiltinId::Len},     {"index", BuiltinId::Index},   {"eq", BuiltinId::Eq},
    {"ne", BuiltinId::Ne},       {"lt", BuiltinId::Lt},         {"le", BuiltinId::Le},
    {"gt", BuiltinId::Gt},       {"ge", BuiltinId::Ge},         {"print", BuiltinId::Print},
    {"println", BuiltinId::Println}, {"printf", BuiltinId::Printf}, {"urlquery", BuiltinId::UrlQuery},
    {"html", BuiltinId::Html},   {"js", BuiltinId::Js},
};

// Has to run before args[0] or args[1] is read, as a span does not check its bounds.
void wantArgs(std::span<const Value> args, std::size_t n, std::string_view name) {
  if (args.size() != n) {
    throw ValueError(std::string(name) + " takes " + argumentCount(n) + ", not " + std::to_string(args.size()));
  }
}

// A text is measured in bytes, not characters: "é" in UTF-8 counts 2.
Value length(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Text: return Value(static_cast<std::int64_t>(v.text().size()));
    case Value::Kind::List: return Value(static_cast<std::int64_t>(v.listSize()));
    case Value::Kind::Map: return Value(static_cast<std::int64_t>(v.mapSize()));
    default: throw ValueError("len needs a text, a list or a map, not " + std::string(kindName(v)));
  }
}

Value indexOnce(const Value& container, const Value& key) {
  if (container.kind() == Value::Kind::List) {
    if (key.kind() != Value::Kind::Int) throw ValueError("a list is indexed by an int, not by " + std::string(kindName(key)));
    // The sign is tested first, so the cast only sees numbers it can keep. In a list of 3, the
    // keys 0 to 2 pass, while -1 and 3 throw.
    if (key.integer() < 0 || static_cast<std::uint64_t>(key.integer()) >= container.listSize()) {
      throw ValueError("the list has no element " + std::to_string(key.integer()));
    }
    return container.listAt(static_cast<std::size_t>(key.integer()));
  }
  if (container.kind() == Value::Kind::Map) {
    if (key.kind() != Value::Kind::Text) throw ValueError("a map is indexed by a text, not by " + std::string(kindName(key)));
    Value found;
    // The outcome of the search is not looked at: unlike a list index out of range, a missing key
    // is not reported as an error here.
    container.mapFind(key.text(), found);
    return found;
  }
  if (container.isNil()) throw ValueError("nil has no elements");
  throw ValueError(std::string(kindName(container)) + " has no elements");
}

// Each further argument goes one level deeper: index x 1 "a" takes element 1 of x, then looks up
// "a" in that. With x alone the result is x itself.
Value index(std::span<const Value> args) {
  if (args.empty()) throw ValueError("index needs at least 1 argument");
  Value v = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) v = indexOnce(v, args[i]);
  return v;
}

// Compares the first argument with each later one and stops at the first match: eq 1 2 1 is true.
// The later ones are not compared with each other.
Value equalsAny(std::span<const Value> args) {
  if (args.size() < 2) throw ValueError("eq needs at least 2 arguments");
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (valuesEqual(args[0], args[i])) return Value(true);
  }
  return Value(false);
}

// The text of print: blanks between operands when neither side is a text.
std::string printed(std::span<const Value> args, bool lineForm) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // print 1 2 "a" 3 gives "1 2a3", as only 1 and 2 have no text beside them; println puts a
    // blank in each gap.
    const bool texts = args[i].kind() == Value::Kind::Text ||
                       (i > 0 && args[i - 1].kind() == Value::Kind::Text);
    if (i > 0 && (lineForm || !texts)) out += ' ';
    printText(args[i], out);
  }
  if (lineForm) out += '\n';
  return out;
}

// Joins the arguments without blanks before escaping, so the escape function sees one whole text
// and runs once.
Value escaped(std::span<const Value> args, void (*escape)(std::string_view, std::string&)) {
  std::string in;
  for (const Value& a : args) printText(a, in);
  std::string out;
  escape(in, out);
  return Value(std::move(out));
}

}  // namespace

std::optional<BuiltinId> findBuiltin(std::string_view name) {
  for (const Named& b : kBuiltins) {
    if (b.name == name) return b.id;
  }
  return std::nullopt;
}

Value callBuiltin(BuiltinId id, std::span<const Value> args) {
  switch (id) {
    case BuiltinId::And:
    case BuiltinId::Or: throw ValueError("and/or are evaluated by the executor");
    case BuiltinId::Not: wantArgs(args, 1, "not"); return Value(!args[0].truthy());
    case BuiltinId::Len: wantArgs(args, 1, "len"); return length(args[0]);
    case BuiltinId::Index: return index(args);
    case BuiltinId::Eq: return equalsAny(args);
    case BuiltinId::Ne: wantArgs(args, 2, "ne"); return Value(!valuesEqual(args[0], args[1]));
    case BuiltinId::Lt: wantArgs(args, 2, "lt"); return Value(valueLess(args[0], args[1]));
    case BuiltinId::Le:
      wantArgs(args, 2, "le");
      return Value(valueLess(args[0], args[1]) || valuesEqual(args[0], args[1]));
    // Swapping the operands lets valueLess answer this too: gt 3 2 asks whether 2 is less than 3.
    case BuiltinId::Gt: wantArgs(args, 2, "gt"); return Value(valueLess(args[1], args[0]));
    case BuiltinId::Ge: wantArgs(args, 2, "ge"); return Value(!valueLess(args[0], args[1]));
    case BuiltinId::Print: return Value(printed(args, false));
    case BuiltinId::Println: return Value(printed(args, true));
    case BuiltinId::Printf: {
      // The emptiness test must come first, as args[0] does not exist otherwise. The format is
      // then cut off, so formatPrintf gets the operands alone, possibly none.
      if (args.empty() || args[0].kind() != Value::Kind::Text) throw ValueError("printf needs a format text");
      return Value(formatPrintf(args[0].text(), args.subspan(1)));
    }
    case BuiltinId::UrlQuery: return escaped(args, escapeQuery);
    case BuiltinId::Html: return escaped(args, escapeHtml);
    case BuiltinId::Js: return escaped(args, escapeJsString);
  }
  throw ValueError("unknown built-in");
}

}  // namespace tmpl
