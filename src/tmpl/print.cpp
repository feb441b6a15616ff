/*
 * Turns template values into plain text or JavaScript literals and compares two values. Both
 * printers append to the caller's string and walk lists, maps and records by calling themselves
 * for each element, so nested values follow the same rules as outer ones. The comparisons give
 * either a bool or a failure whose message names the kinds involved.
 */
#include "tmpl/internal/print.hpp"

#include <charconv>

#include "tmpl/escape.hpp"

namespace tmpl {

void printInteger(std::int64_t i, std::string& out) {
  // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion
  // cannot run out of room and ec needs no check.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, i);
  out.append(buffer, end);
}

namespace {

// Calls each(name, value) for the fields (not the methods) of a record.
template <class Each>
void forEachField(const Value& record, Each&& each) {
  for (const RecordMember& m : record.recordType().members) {
    // A field takes no arguments, the one way a read fails: this read gives a value.
    if (!m.isMethod) each(m.name, record.readMember(m, {}).valueOr(Value()));
  }
}

}  // namespace

// Nil adds nothing, yet its separator is still written: a list of nil and 1 gives "[ 1]". Texts go
// in without quotes or escaping, and records show their field values without names.
void printText(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::Nil: return;
    case Value::Kind::Bool: out += v.boolean() ? "true" : "false"; return;
    case Value::Kind::Int: printInteger(v.integer(), out); return;
    case Value::Kind::Text: out += v.text(); return;
    case Value::Kind::List:
      out += '[';
      for (std::size_t i = 0, n = v.listSize(); i < n; ++i) {
        if (i > 0) out += ' ';
        printText(v.listAt(i), out);
      }
      out += ']';
      return;
    case Value::Kind::Map: {
      out += "map[";
      bool first = true;
      v.mapForEach([&](std::string_view key, const Value& e) {
        if (!first) out += ' ';
        first = false;
        out += key;
        out += ':';
        printText(e, out);
        // True asks for the next entry; false would end the walk early.
        return true;
      });
      out += ']';
      return;
    }
    case Value::Kind::Record: {
      out += '{';
      // A flag rather than a member index, because forEachField skips methods and the first field
      // need not be the first member.
      bool first = true;
      forEachField(v, [&](const std::string&, const Value& e) {
        if (!first) out += ' ';
        first = false;
        printText(e, out);
      });
      out += '}';
      return;
    }
  }
}

// Unlike printText, nil is written as null, so list elements keep their positions: nil and -1 give
// "[null, -1]", the blank coming from the integer case.
void printJs(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::Nil: out += "null"; return;
    case Value::Kind::Bool: out += v.boolean() ? "true" : "false"; return;
    case Value::Kind::Int:
      // A blank before a negative number keeps "x-{{.N}}" from becoming "x--1".
      if (v.integer() < 0) out += ' ';
      printInteger(v.integer(), out);
      return;
    case Value::Kind::Text:
      out += '"';
      escapeJsString(v.text(), out);
      out += '"';
      return;
    case Value::Kind::List:
      out += '[';
      for (std::size_t i = 0, n = v.listSize(); i < n; ++i) {
        if (i > 0) out += ',';
        printJs(v.listAt(i), out);
      }
      out += ']';
      return;
    case Value::Kind::Map: {
      out += '{';
      bool first = true;
      v.mapForEach([&](std::string_view key, const Value& e) {
        if (!first) out += ',';
        first = false;
        out += '"';
        escapeJsString(key, out);
        out += "\":";
        printJs(e, out);
        return true;
      });
      out += '}';
      return;
    }
    case Value::Kind::Record: {
      out += '{';
      bool first = true;
      forEachField(v, [&](const std::string& name, const Value& e) {
        if (!first) out += ',';
        first = false;
        out += '"';
        escapeJsString(name, out);
        out += "\":";
        printJs(e, out);
      });
      out += '}';
      return;
    }
  }
}

std::string_view kindName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Nil: return "nil";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int: return "int";
    case Value::Kind::Text: return "text";
    case Value::Kind::List: return "list";
    case Value::Kind::Map: return "map";
    // This view points into the record type's own name, so it must not outlive that type.
    case Value::Kind::Record: return v.recordType().name;
  }
  return "?";
}

namespace {

std::string notComparable(const Value& a, const Value& b) {
  return std::string(kindName(a)) + " and " + std::string(kindName(b)) + " cannot be compared";
}

}  // namespace

Truth valuesEqual(const Value& a, const Value& b) {
  // Nil is settled before the kinds are compared, so testing any value against nil gives an
  // answer: nil and 0 are unequal, not a failure.
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  if (a.kind() != b.kind()) return base::fail(notComparable(a, b));
  switch (a.kind()) {
    case Value::Kind::Bool: return a.boolean() == b.boolean();
    case Value::Kind::Int: return a.integer() == b.integer();
    case Value::Kind::Text: return a.text() == b.text();
    // Reached by lists, maps and records, which have no equality here even when both sides are the
    // same object.
    default: return base::fail("two values of kind " + std::string(kindName(a)) + " cannot be compared");
  }
}

// Texts compare by bytes, so "10" comes before "9". Nil has no special case here, unlike in
// valuesEqual: two nils fail as having no order.
Truth valueLess(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::Int && b.kind() == Value::Kind::Int) return a.integer() < b.integer();
  if (a.kind() == Value::Kind::Text && b.kind() == Value::Kind::Text) return a.text() < b.text();
  if (a.kind() != b.kind()) return base::fail(notComparable(a, b));
  return base::fail("values of kind " + std::string(kindName(a)) + " have no order");
}

}  // namespace tmpl
