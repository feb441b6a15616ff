#pragma once
// Internal to the server: how its threads run, the I/O threads' event loops and
// the accept loop's pause after a failing accept call. Only the server's own
// sources (and their tests) include this header.
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <string>

namespace web {

// How an I/O thread runs its event loop. A loop that has just run handlers keeps
// looking for new events, without blocking, for a short while before it blocks in
// the kernel again: the next request of a busy connection then finds its thread
// awake, instead of paying for the wakeup of a sleeping thread on every round
// trip. An idle loop does not spin; it blocks until work arrives. A spinning loop
// yields its CPU to any other thread ready to run there. A stopped loop returns
// at once.
//
// Long enough to cover a client's turn between an answer and its next request
// on the same connection (tens of microseconds over a local socket); short
// enough that a loop which falls idle gives its CPU back almost at once.
inline constexpr std::chrono::microseconds kLoopSpin{50};

// Runs `loop` until it is stopped, spinning for up to `spin` after work; with a
// spin of zero it blocks as soon as nothing is ready.
void runLoop(boost::asio::io_context& loop, std::chrono::microseconds spin = kLoopSpin);

// The accept loop's answer to failing accept calls: temporary failures (out of
// descriptors or memory, an aborted connection) are retried after a pause that
// starts at 5 ms and doubles up to 1 s; any other failure ends the process.
inline constexpr std::chrono::milliseconds kFirstAcceptDelay{5};
inline constexpr std::chrono::milliseconds kMaxAcceptDelay{1000};

// True for the errno values after which accepting is retried.
bool isTemporaryAcceptError(int errnoValue);

// The pause after `previous` (zero after a success): 5 ms, then doubled, at most 1 s.
std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous);

// "5ms", "640ms", "1s", "1.5s".
std::string formatDelay(std::chrono::milliseconds delay);

}  // namespace web
