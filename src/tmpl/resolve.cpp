#include "tmpl/internal/resolve.hpp"

#include <cstdint>
#include <limits>

namespace tmpl {
namespace {

// A print of a text method at the end of a chain on dot that the step's cache
// knows for records of `type`, as one writing from the method's record at its place.
void resolveWriter(Step& step, const ChainCache& cache, const RecordType& type) {
  if (step.kind != Step::Kind::Print || cache.writerFor.load(std::memory_order_acquire) != &type) return;
  const std::uintptr_t offset = cache.recordOffset.load(std::memory_order_relaxed);
  if (offset > std::numeric_limits<std::uint32_t>::max()) return;
  step.kind = Step::Kind::PrintWrittenAt;
  step.fixedOffset = static_cast<std::uint32_t>(offset);
}

// The step reading the direct member its cache knows for records of `type`
// at that member's place, where it is a print of a text or an integer, or a
// test, of a chain on dot; a print of a text method likewise (resolveWriter);
// any other step stays as it is.
void resolveStep(Step& step, const RecordType& type) {
  if (!step.startsAtDot || step.plain || step.subject != nullptr || step.cache == nullptr) return;
  const ChainCache& cache = *step.cache;
  if (cache.directFor.load(std::memory_order_acquire) != &type) return resolveWriter(step, cache, type);
  const RecordMember::Direct direct = cache.direct.load(std::memory_order_relaxed);
  const std::uintptr_t offset = cache.directOffset.load(std::memory_order_relaxed);
  if (offset > std::numeric_limits<std::uint32_t>::max()) return;
  switch (step.kind) {
    case Step::Kind::Print:
      if (direct != RecordMember::Direct::Text && direct != RecordMember::Direct::Int) return;
      step.kind = Step::Kind::PrintAt;
      break;
    case Step::Kind::Choose: step.kind = Step::Kind::ChooseAt; break;
    case Step::Kind::IfNot: step.kind = Step::Kind::IfNotAt; break;
    default: return;
  }
  step.fixedDirect = direct;
  step.fixedOffset = static_cast<std::uint32_t>(offset);
}

}  // namespace

const ResolvedBody& resolveBody(const Variant& v, const Step& range, const RecordType& type) {
  const std::lock_guard<std::mutex> lock(v.resolving);
  if (const ResolvedBody* built = range.resolved.body.load(std::memory_order_acquire)) return *built;
  ResolvedBody& body = v.resolvedBodies.emplace_back();
  body.type = &type;
  body.steps.assign(range.body.first, range.body.end);
  for (Step& step : body.steps) resolveStep(step, type);
  range.resolved.body.store(&body, std::memory_order_release);
  return body;
}

}  // namespace tmpl
