#pragma once
// Range bodies resolved for the record type of their elements (ResolvedBody in
// escaper.hpp): a range over records walks its body once the usual way, which
// fills the steps' caches for the elements' type, and from then on the body
// laid out again with each known direct member read at its place.
#include "tmpl/internal/escaper.hpp"

namespace tmpl {

// The body of Range step `range` of `v` resolved for elements of `type`:
// built by the first caller, for the type it gives; any later caller gets
// that one, whatever type it asks for. Safe for concurrent use.
const ResolvedBody& resolveBody(const Variant& v, const Step& range, const RecordType& type);

}  // namespace tmpl
