/*
 * Implements the functions a template can call by name. findBuiltin turns a name into an id;
 * callBuiltin then serves the functions that give a value, and writeBuiltin those that give text,
 * which it appends straight to the output. The operators "and" and "or" have ids but are run by
 * neither, because their operands must be skipped when not needed. Failures travel back as
 * messages in the result, and the functions keep no state between calls.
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

// The names templates may use. A new entry also needs a case in callBuiltin or writeBuiltin,
// otherwise the name is found but the call fails.
constexpr Named kBuiltins[] = {
    {"and", BuiltinId::And},     {"or", BuiltinId::Or},         {"not", BuiltinId::Not},
    {"len", BuiltinId::Len},     {"index", BuiltinId::Index},   {"eq", BuiltinId::Eq},
    {"ne", BuiltinId::Ne},       {"lt", BuiltinId::Lt},         {"le", BuiltinId::Le},
    {"gt", BuiltinId::Gt},       {"ge", BuiltinId::Ge},         {"print", BuiltinId::Print},
    {"println", BuiltinId::Println}, {"printf", BuiltinId::Printf}, {"urlquery", BuiltinId::UrlQuery},
    {"html", BuiltinId::Html},   {"js", BuiltinId::Js},
};

using Outcome = base::Result<Value, std::string>;

// Null when the call has n arguments, else the failure to give.
std::optional<std::string> wrongCount(std::span<const Value> args, std::size_t n, std::string_view name) {
  // Returns the message instead of failing itself, so callers with different result types can wrap
  // it. Two arguments to "len" give a message that ends in ", not 2".
  if (args.size() == n) return std::nullopt;
  return std::string(name) + " takes " + argumentCount(n) + ", not " + std::to_string(args.size());
}

Outcome length(const Value& v) {
  switch (v.kind()) {
    // Counts bytes, not characters: "é" in UTF-8 has length 2.
    case Value::Kind::Text: return Value(static_cast<std::int64_t>(v.text().size()));
    case Value::Kind::List: return Value(static_cast<std::int64_t>(v.listSize()));
    case Value::Kind::Map: return Value(static_cast<std::int64_t>(v.mapSize()));
    default: return base::fail("len needs a text, a list or a map, not " + std::string(kindName(v)));
  }
}

// One step of index. Lists take an int and maps a text; nothing is converted between the two, so
// the text "0" does not index a list.
Outcome indexOnce(const Value& container, const Value& key) {
  if (container.kind() == Value::Kind::List) {
    if (key.kind() != Value::Kind::Int) {
      return base::fail("a list is indexed by an int, not by " + std::string(kindName(key)));
    }
    // The negative test comes first, so the cast to unsigned only sees values it keeps unchanged.
    // In a list of 3 the indexes 0 to 2 pass; an empty list has none.
    if (key.integer() < 0 || static_cast<std::uint64_t>(key.integer()) >= container.listSize()) {
      return base::fail("the list has no element " + std::to_string(key.integer()));
    }
    return container.listAt(static_cast<std::size_t>(key.integer()));
  }
  if (container.kind() == Value::Kind::Map) {
    if (key.kind() != Value::Kind::Text) {
      return base::fail("a map is indexed by a text, not by " + std::string(kindName(key)));
    }
    Value found;
    // No failure is raised here for a key the map does not have; whatever found holds after the
    // lookup is the result.
    container.mapFind(key.text(), found);
    return found;
  }
  if (container.isNil()) return base::fail(std::string("nil has no elements"));
  return base::fail(std::string(kindName(container)) + " has no elements");
}

// Applies the keys from left to right: index x 1 "a" takes element 1 of x, then the entry "a" of
// that. With no keys the first argument is returned itself, and the first failing step ends the
// call.
Outcome index(std::span<const Value> args) {
  if (args.empty()) return base::fail(std::string("index needs at least 1 argument"));
  Value v = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    Outcome next = indexOnce(v, args[i]);
    if (!next) return next;
    v = std::move(next).value();
  }
  return v;
}

// True if the first argument equals at least one of the others: eq 2 1 2 is true. It stops at the
// first match, so a later operand that cannot be compared does no harm, while one before the match
// makes the call fail.
Outcome equalsAny(std::span<const Value> args) {
  if (args.size() < 2) return base::fail(std::string("eq needs at least 2 arguments"));
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Two texts, the most common comparison, need no more than their bytes compared.
    if (args[0].kind() == Value::Kind::Text && args[i].kind() == Value::Kind::Text) {
      if (args[0].text() == args[i].text()) return Value(true);
      continue;
    }
    const Truth equal = valuesEqual(args[0], args[i]);
    if (!equal) return base::fail(equal.error());
    if (equal.value()) return Value(true);
  }
  return Value(false);
}

// A comparison of two operands: `compare` of a and b, or of b and a when
// `swapped`, negated when `negated`; `orEqual` adds eq.
Outcome ordered(std::span<const Value> args, std::string_view name, bool swapped, bool negated, bool orEqual) {
  if (auto fault = wrongCount(args, 2, name)) return base::fail(std::move(*fault));
  const Value& a = swapped ? args[1] : args[0];
  const Value& b = swapped ? args[0] : args[1];
  const Truth less = valueLess(a, b);
  if (!less) return base::fail(less.error());
  // Settles everything but le with a not less than b. For ge 3 5 less is true and negated is true,
  // so the result is false; for ge 5 5 less is false and the result is true.
  if (less.value() || !orEqual) return Value(less.value() != negated);
  // Reached only with orEqual, so for le 5 5 equality decides. negated plays no part here; no
  // caller sets both flags.
  const Truth equal = valuesEqual(a, b);
  if (!equal) return base::fail(equal.error());
  return Value(equal.value());
}

// The text of print: blanks between operands when neither side is a text.
void printed(std::span<const Value> args, bool lineForm, std::string& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // print 1 2 "a" 3 gives "1 2a3": a blank between the two ints, none on either side of the
    // text. println puts blanks everywhere and ends the line: "1 2 a 3".
    const bool texts = args[i].kind() == Value::Kind::Text ||
                       (i > 0 && args[i - 1].kind() == Value::Kind::Text);
    if (i > 0 && (lineForm || !texts)) out += ' ';
    printText(args[i], out);
  }
  if (lineForm) out += '\n';
}

void escaped(std::span<const Value> args, void (*escape)(std::string_view, std::string&), std::string& out) {
  // A single text is escaped straight into the output without a copy. Otherwise the arguments are
  // first printed one after another into one string, which is then escaped as a whole.
  if (args.size() == 1 && args[0].kind() == Value::Kind::Text) return escape(args[0].text(), out);
  std::string in;
  for (const Value& a : args) printText(a, in);
  escape(in, out);
}

}  // namespace

// A linear search, which is enough for a table this short. Names are matched exactly, with case;
// nullopt means there is no such built-in.
std::optional<BuiltinId> findBuiltin(std::string_view name) {
  for (const Named& b : kBuiltins) {
    if (b.name == name) return b.id;
  }
  return std::nullopt;
}

// Appends to out and leaves what is already there. When it fails, nothing has been added, as the
// failing cases return before they write.
base::Status<std::string> writeBuiltin(BuiltinId id, std::span<const Value> args, std::string& out) {
  switch (id) {
    case BuiltinId::Print: printed(args, false, out); return {};
    case BuiltinId::Println: printed(args, true, out); return {};
    case BuiltinId::Printf:
      // The format must be a text and comes first; the arguments after it are the values to be
      // formatted.
      if (args.empty() || args[0].kind() != Value::Kind::Text) return base::fail(std::string("printf needs a format text"));
      appendPrintf(args[0].text(), args.subspan(1), out);
      return {};
    case BuiltinId::UrlQuery: escaped(args, escapeQuery, out); return {};
    case BuiltinId::Html: escaped(args, escapeHtml, out); return {};
    case BuiltinId::Js: escaped(args, escapeJsString, out); return {};
    default: break;
  }
  return base::fail(std::string("the built-in gives no text"));
}

// Ids that give no value leave the switch and reach the failure at the end. There is no default
// case, so a compiler that checks enum switches can point out a new id that is not handled here.
Outcome callBuiltin(BuiltinId id, std::span<const Value> args) {
  switch (id) {
    case BuiltinId::And:
    case BuiltinId::Or: break;  // evaluated by the executor, which skips operands
    case BuiltinId::Not:
      if (auto fault = wrongCount(args, 1, "not")) return base::fail(std::move(*fault));
      return Value(!args[0].truthy());
    case BuiltinId::Len:
      if (auto fault = wrongCount(args, 1, "len")) return base::fail(std::move(*fault));
      return length(args[0]);
    case BuiltinId::Index: return index(args);
    case BuiltinId::Eq: return equalsAny(args);
    // Takes exactly two operands, unlike eq, which accepts more. A pair that cannot be compared is
    // a failure and does not count as unequal.
    case BuiltinId::Ne: {
      if (auto fault = wrongCount(args, 2, "ne")) return base::fail(std::move(*fault));
      const Truth equal = valuesEqual(args[0], args[1]);
      if (!equal) return base::fail(equal.error());
      return Value(!equal.value());
    }
    case BuiltinId::Lt: return ordered(args, "lt", false, false, false);
    case BuiltinId::Le: return ordered(args, "le", false, false, true);
    case BuiltinId::Gt: return ordered(args, "gt", true, false, false);
    case BuiltinId::Ge: return ordered(args, "ge", false, true, false);
    case BuiltinId::Print:
    case BuiltinId::Println:
    case BuiltinId::Printf:
    case BuiltinId::UrlQuery:
    case BuiltinId::Html:
    case BuiltinId::Js: break;  // written by writeBuiltin
  }
  return base::fail(std::string("and/or are evaluated by the executor, texts written by writeBuiltin"));
}

}  // namespace tmpl
