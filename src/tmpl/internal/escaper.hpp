#pragma once
// Decides, once at load, the context of every text and action of a set's templates.
// A template called in several contexts gets one Variant per context.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tmpl/internal/ast.hpp"
#include "tmpl/internal/context.hpp"

namespace tmpl {

// One step of a node list as the executor walks it. An {{if}} is laid out in
// the list that holds it, its branches after it, so that taking a branch is a
// jump within the list rather than a walk of a list of its own:
//   IfNot: test the node's pipeline; when false, go on at step `target`.
//   Jump: go on at step `target` (the end of a branch that has an else).
//   Choose: an {{if}} whose branches are each a text at most; test the node's
//     pipeline and write the text of the branch taken.
// An action that is only dot or a variable, with or without a field chain
// (the most common one), is a Print: it needs none of the tests of the general
// action. An action that is a call of a writer function alone is a Write; one
// that sets variables to dot or a variable with or without a field chain
// ("$buyer := .buyer") is an Assign.
// Both hold what they need, so that the walk follows no node to its pipeline.
// The other kinds stand for their node. Every step first writes its `text`:
// a template text stands in the step after it, unless a jump lands there, and
// is a Text step of its own only where no such step follows. Empty texts are
// left out.
// What a step with a field chain learns the first time it follows the chain in
// place from a record: for that record type, where (from the start record) the
// record holding the chain's last member lies, and that member. A walk that
// starts from a record of that type again goes straight there. Filled once, by
// whichever thread claims it first (a start of another type is read the long
// way), then read by all threads; `type` is stored last.
//
// A chain on a map of page data (".product.Name") starts, for the cache, at
// the record its first name finds in the map: `afterKey` tells which of the
// two the cache was filled for.
struct ChainCache {
  std::atomic<bool> claimed{false};
  std::atomic<bool> afterKey{false};
  std::atomic<const RecordType*> type{nullptr};
  std::atomic<std::uintptr_t> recordOffset{0};
  std::atomic<const RecordType*> recordType{nullptr};
  std::atomic<const RecordMember*> member{nullptr};
  // From the record to the member itself, for a direct member.
  std::atomic<std::uintptr_t> memberOffset{0};
  // For a direct member, what it is and where it lies from the start record:
  // the test and print of a flag or a text reach it with one addition.
  std::atomic<RecordMember::Direct> direct{RecordMember::Direct::None};
  std::atomic<std::uintptr_t> directOffset{0};
  // `type` again where the chain ends in a direct member and starts at the
  // record itself (not after a key): the one test of the shortest read.
  std::atomic<const RecordType*> directFor{nullptr};
  // The same where the chain starts after a key, at the record that key finds.
  std::atomic<const RecordType*> directAfterKeyFor{nullptr};
  // `type` again where the chain ends in a text method (".Date.Format") and
  // starts at the record itself: the method writes straight from `recordOffset`.
  std::atomic<const RecordType*> writerFor{nullptr};
  // The chain ran through maps alone when it was read last (".faults.count"
  // on the page data): the next read tries that first. A stale hint is only a
  // miss, as the walk gives up at the first value that is not a map.
  std::atomic<bool> throughMaps{false};
};

struct Variant;
struct Step;
struct ResolvedBody;

// A Range step's body resolved for the record type of its elements (below),
// once a render has built it. A copy of a step starts without one: steps are
// copied while they are laid out, before any render, and into a resolved body,
// where a range resolves its own.
struct ResolvedRef {
  std::atomic<const ResolvedBody*> body{nullptr};

  ResolvedRef() = default;
  ResolvedRef(const ResolvedRef&) noexcept {}
  ResolvedRef& operator=(const ResolvedRef&) noexcept {
    body.store(nullptr, std::memory_order_relaxed);
    return *this;
  }
};

// The steps of one node list, from `first` up to `end`.
struct StepSpan {
  const Step* first = nullptr;
  const Step* end = nullptr;

  bool empty() const { return first == end; }
};

// The members that the walk reads for the most common steps come first, so
// that such a step is read from one cache line: a page walks hundreds of steps.
struct Step {
  enum class Kind : std::uint8_t {
    Text, Print, Write, Assign, Action, IfNot, Choose, Jump, With, Range, Template, Break, Continue,
    // Print, Choose and IfNot of a direct member at `fixedOffset` from dot's
    // record, and Print of a text method of the record at `fixedOffset` from
    // dot's: met only in a ResolvedBody.
    PrintAt, ChooseAt, IfNotAt, PrintWrittenAt
  };
  const char* text = nullptr;          // written before the step's own work
  std::size_t size = 0;                // the text's size
  Kind kind = Kind::Text;
  // Where `chain` (or `subject` below) starts: dot, or the variable in slot
  // `startSlot`; held here so that a step read through its cache need not
  // read the operand.
  bool startsAtDot = true;
  bool plain = false;                  // `chain` has no fields: the step reads dot or the variable itself
  bool equal = true;                   // see `subject`
  RecordMember::Direct fixedDirect = RecordMember::Direct::None;  // PrintAt, ChooseAt, IfNotAt: the member's kind
  std::uint32_t startSlot = 0;
  std::uint32_t target = 0;            // IfNot, Jump, IfNotAt
  std::uint32_t fixedOffset = 0;       // PrintAt, ChooseAt, IfNotAt, PrintWrittenAt: where it lies
  ChainCache* cache = nullptr;         // where `chain` has fields, and for an Action of one chained operand
  // IfNot, Choose: when the node's pipeline is a comparison (below) of dot or
  // a variable (with or without a field chain, read through `cache`) with a
  // literal text or with dot or a variable alone: the first operand, the
  // literal or the second operand (`against`), and whether eq (rather than
  // ne) asks for them equal.
  const Operand* subject = nullptr;
  const Escape* escape = nullptr;      // Print, Write: the action's escaping
  const Node* node = nullptr;          // all but Text and Jump
  // Print, IfNot, Choose, With, Range, Assign: the node's pipeline when it is
  // dot or a variable and a field chain alone. Write: the call's one argument when
  // it is of that shape.
  const Operand* chain = nullptr;
  std::string_view branches[2];        // Choose: the texts when false and when true
  // The one name of `chain` when it has one (".orderCount", "$buyer.name"):
  // read in place where the chain starts at a map of page data.
  const FieldRef* key = nullptr;
  // IfNot, Choose: the node's pipeline when it is an eq or ne of two operands alone.
  const Command* comparison = nullptr;
  const Operand* against = nullptr;
  std::string_view literal;
  const Command* call = nullptr;       // Write: the call, and its function's writer
  const Func::Write* write = nullptr;
  // With, Range: the steps of the node's lists (linkLists), walked without a look-up of the list.
  StepSpan body, orElse;
  // Range: how many variables a round sets (none, the element, or the key and
  // the element) and their slots.
  std::uint8_t boundSlots = 0;
  std::uint32_t keySlot = 0;
  std::uint32_t elementSlot = 0;
  mutable ResolvedRef resolved;        // Range
  // Write: the template the step belongs to where its call runs in the
  // caller's walk (fold.hpp), so that a failing writer names that template.
  const Variant* inlinedFrom = nullptr;
};

// A range body laid out again for elements of one record type: each print or
// test of a direct member of the element, and each print of a text method,
// that the step's cache knows for that type reads the member (or the record
// holding the method) at its place in the record (PrintAt, ChooseAt, IfNotAt,
// PrintWrittenAt), with no look at the cache; the other steps are those of the body.
// Walked only with a dot that is a borrowed record of `type`.
struct ResolvedBody {
  const RecordType* type = nullptr;
  std::vector<Step> steps;
};

// A template escaped for one starting context: what its texts write, how each
// action is escaped and which variant each {{template}} call runs.
struct Variant {
  const TemplateDef* def = nullptr;
  Context end;                         // where its output leaves the caller
  std::vector<std::string> texts;      // by Text node id, HTML comments removed
  std::vector<Escape> actions;         // by Action node id
  std::vector<const Variant*> calls;   // by Template node id
  // Every node list of the template, by its number, laid out in one array each
  // so that a walk reads texts without following a node and its variant. The
  // lists of {{if}} branches stay empty: they are laid out in the list holding the {{if}}.
  // Filled by layOut once the variant no longer moves, as its texts are pointed at.
  std::vector<std::vector<Step>> lists;
  std::deque<ChainCache> chainCaches;  // the steps', which point at them
  std::deque<std::string> foldedTexts; // the texts of calls run once at load (fold.hpp)
  std::deque<Operand> joinedChains;    // chains of {{with}} bodies laid out in place
  // Range bodies resolved by renders (resolve.hpp), built under `resolving`.
  mutable std::deque<ResolvedBody> resolvedBodies;
  mutable std::mutex resolving;
};

// Fills v.lists; v and its texts must stay where they are afterwards.
void layOut(Variant& v);

// Points each With and Range step of v at the steps of its lists; again after
// any of v's lists has changed.
void linkLists(Variant& v);

class Escaper {
 public:
  // `defs` must outlive the escaper and its variants.
  explicit Escaper(const std::map<std::string, const TemplateDef*, std::less<>>& defs) : defs_(defs) {}

  // The variant of `def` starting (and, as required, ending) in HTML text.
  // Throws ParseError naming the place where contexts conflict.
  const Variant& escapeInText(const TemplateDef& def) { return variant(def, Context{}); }

 private:
  const Variant& variant(const TemplateDef& def, const Context& start);
  Context walk(const NodeList& nodes, Context c, Variant& v);
  Context walkNode(const Node& node, Context c, Variant& v);
  Context walkBranches(const Node& node, Context c, Variant& v);
  Context walkRange(const Node& node, Context c, Variant& v);

  const std::map<std::string, const TemplateDef*, std::less<>>& defs_;
  std::deque<Variant> variants_;
  std::map<std::pair<const TemplateDef*, std::uint64_t>, const Variant*> done_;

 public:
  // Hands the variants over; the escaper is spent afterwards.
  std::deque<Variant> release() { return std::move(variants_); }
};

}  // namespace tmpl
