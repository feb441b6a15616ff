#pragma once
// Memory a burst of large requests took is given back to the system once they
// end. By default the C library raises its threshold for mapping a block of its
// own after the first such block is freed, and keeps later large blocks in its
// heaps, where a few hundred clients' buffers stay resident for good.
namespace app {

// Fixes the threshold at its default, so that every large block (a read buffer
// that grew for a large request head, a large page) is mapped on its own and
// returned when freed.
void returnLargeBlocksWhenFreed();

}  // namespace app
