#pragma once
// Internal to the server: how an I/O thread runs its event loop. Only the
// server's own sources include this header.
//
// A loop that has just run handlers keeps looking for new events, without
// blocking, for a short while before it blocks in the kernel again: the next
// request of a busy connection then finds its thread awake, instead of paying
// for the wakeup of a sleeping thread on every round trip. An idle loop does not
// spin; it blocks until work arrives. A spinning loop yields its CPU to any
// other thread ready to run there. A stopped loop returns at once.
#include <boost/asio/io_context.hpp>

#include <chrono>

namespace web {

// Long enough to cover a client's turn between an answer and its next request
// on the same connection (tens of microseconds over a local socket); short
// enough that a loop which falls idle gives its CPU back almost at once.
inline constexpr std::chrono::microseconds kLoopSpin{50};

// Runs `loop` until it is stopped, spinning for up to `spin` after work; with a
// spin of zero it blocks as soon as nothing is ready.
void runLoop(boost::asio::io_context& loop, std::chrono::microseconds spin = kLoopSpin);

}  // namespace web
