#include "app/internal/memory_return.hpp"

#include <malloc.h>

#include <tuple>

namespace app {
namespace {

// The C library's own default threshold: blocks from 128 KiB up are mapped apart.
constexpr int kMapThreshold = 128 * 1024;

}  // namespace

void returnLargeBlocksWhenFreed() {
  // Setting the threshold also ends its dynamic raising. A refusal changes
  // nothing but memory use (an allocator put in place of the C library's, as
  // the sanitizers do, refuses), so it is not reported.
  std::ignore = ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

}  // namespace app
