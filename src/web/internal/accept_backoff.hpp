#pragma once
// The accept loop's answer to failing accept calls: temporary failures (out of
// descriptors or memory, an aborted connection) are retried after a pause that
// starts at 5 ms and doubles up to 1 s; any other failure ends the process.
#include <chrono>
#include <string>

namespace web {

inline constexpr std::chrono::milliseconds kFirstAcceptDelay{5};
inline constexpr std::chrono::milliseconds kMaxAcceptDelay{1000};

// True for the errno values after which accepting is retried.
bool isTemporaryAcceptError(int errnoValue);

// The pause after `previous` (zero after a success): 5 ms, then doubled, at most 1 s.
std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous);

// "5ms", "640ms", "1s", "1.5s".
std::string formatDelay(std::chrono::milliseconds delay);

}  // namespace web
