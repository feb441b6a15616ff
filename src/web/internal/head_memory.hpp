#pragma once
// Internal to the server: the memory all connections together may hold in read
// buffers, where a request head waits until it is whole. A client that sends a
// large head slowly holds its buffer; without a bound in total, a few hundred
// such clients take the machine's memory. Only the server's own sources include
// this header.
#include <atomic>
#include <cstddef>

namespace web {

class HeadMemory {
 public:
  explicit HeadMemory(std::size_t limit) : limit_(limit) {}
  HeadMemory(const HeadMemory&) = delete;
  HeadMemory& operator=(const HeadMemory&) = delete;

  std::size_t held() const { return held_.load(std::memory_order_relaxed); }

  // One connection's share: what its read buffer holds now. Given back when the
  // account ends.
  class Account {
   public:
    explicit Account(HeadMemory& pool) : pool_(pool) {}
    ~Account() { chargeTo(0); }
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    // Makes this connection's share `bytes`; false, with the share unchanged,
    // when a larger share would take the total over the limit.
    bool chargeTo(std::size_t bytes);

   private:
    HeadMemory& pool_;
    std::size_t charged_ = 0;
  };

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
};

}  // namespace web
