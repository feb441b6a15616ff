/*
 * Serves CONNECT requests on a LoopbackListener and relays bytes between the client and a loopback
 * target. For each connection serveClient reads the request head, records the target, connects,
 * answers 200 and then runs one pipe for each direction. The coroutines share the listener's
 * single thread, but the public accessors are called from other threads, so the tunnel count and
 * the target list are guarded by a mutex.
 */
#include "standins/connect_proxy.hpp"

// g++ 12 takes the coroutine frame allocator of Asio for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <array>
#include <boost/asio.hpp>
#include <mutex>
#include <optional>
#include <string_view>

#include "standins/internal/loopback_listener.hpp"

namespace standins {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
// A CONNECT request is a line or two; anything longer is not one.
constexpr std::size_t kMaxHeadBytes = 16 << 10;
constexpr std::size_t kPipeChunk = 16 << 10;

struct Target {
  std::string host;
  std::string port;
};

// "CONNECT host:port HTTP/1.1" -> host and port; nullopt for anything else.
std::optional<Target> connectTarget(std::string_view head, std::string& authority) {
  // `authority` is filled even when the port is missing, so the caller can still record it; for
  // another method it stays untouched. "CONNECT localhost:8443 HTTP/1.1" loses its first 8
  // characters, is cut at the space and split at the last colon into "localhost" and "8443".
  if (!head.starts_with("CONNECT ")) return std::nullopt;
  head.remove_prefix(8);
  authority.assign(head.substr(0, head.find(' ')));
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  return Target{authority.substr(0, colon), authority.substr(colon + 1)};
}

// The sockets are shared pointers because two pipes use the same pair, and each must stay open
// until both directions are done.
asio::awaitable<void> pipe(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
  std::array<char, kPipeChunk> chunk;
  try {
    for (;;) {
      // The end of the stream arrives as an exception, which is the way out of this loop. The
      // whole chunk is written before the next read, so a slow receiver holds the sender back.
      const std::size_t n =
          co_await from->async_read_some(asio::buffer(chunk), asio::use_awaitable);
      co_await asio::async_write(*to, asio::buffer(chunk.data(), n), asio::use_awaitable);
    }
  } catch (const std::exception&) {
    boost::system::error_code ignored;
    // Closes only the sending half, so the opposite direction can still deliver what is under way.
    // The error code keeps a socket that is already gone from throwing.
    to->shutdown(tcp::socket::shutdown_send, ignored);
  }
}

}  // namespace

struct ConnectProxy::Impl {
  mutable std::mutex mutex;
  std::size_t tunnels = 0;
  std::vector<std::string> asked;

  // Declared after the state above so that it is destroyed first: its destructor joins the thread
  // before the mutex and the list disappear.
  LoopbackListener listener;
  asio::io_context& io = listener.io();

  Impl() {
    listener.start([this](tcp::socket socket) {
      return serveClient(std::make_shared<tcp::socket>(std::move(socket)));
    });
  }

  asio::awaitable<void> serveClient(std::shared_ptr<tcp::socket> client) {
    try {
      std::string buffer;
      // headSize counts up to and including the empty line, though the buffer may hold more. A
      // head that exceeds the limit throws, and the connection closes without an answer.
      const std::size_t headSize = co_await asio::async_read_until(
          *client, asio::dynamic_buffer(buffer, kMaxHeadBytes), kHeadEnd, asio::use_awaitable);
      std::string authority;
      const std::optional<Target> target =
          connectTarget(std::string_view(buffer).substr(0, headSize), authority);
      {
        // Locked in a block of its own, so the mutex is never held across a co_await. Targets are
        // recorded before the check below, so refused ones are listed too, and a request that is
        // not CONNECT adds an empty string.
        std::lock_guard guard(mutex);
        asked.push_back(authority);
      }
      if (!target || (target->host != "127.0.0.1" && target->host != "localhost")) {
        co_await asio::async_write(*client,
                                   asio::buffer(std::string_view("HTTP/1.1 403 Forbidden\r\n\r\n")),
                                   asio::use_awaitable);
        co_return;
      }
      auto upstream = std::make_shared<tcp::socket>(io);
      tcp::resolver resolver(io);
      co_await asio::async_connect(
          *upstream,
          co_await resolver.async_resolve(target->host, target->port, asio::use_awaitable),
          asio::use_awaitable);
      {
        // Counted after connecting but before the 200 goes out: a failed connection does not
        // count, and a client that has its answer finds its tunnel counted.
        std::lock_guard guard(mutex);
        ++tunnels;
      }
      co_await asio::async_write(
          *client, asio::buffer(std::string_view("HTTP/1.1 200 Connection established\r\n\r\n")),
          asio::use_awaitable);
      // What remains are bytes the client sent without waiting for the 200. They go first, since
      // the pipe reads only from the socket and would miss them.
      buffer.erase(0, headSize);
      if (!buffer.empty())
        co_await asio::async_write(*upstream, asio::buffer(buffer), asio::use_awaitable);
      // One direction runs on its own and the other in this coroutine, so both move at the same
      // time.
      asio::co_spawn(io, pipe(upstream, client), asio::detached);
      co_await pipe(client, upstream);
    } catch (const std::exception&) {
      // The client or the target went away; the tunnel simply ends.
    }
  }
};

ConnectProxy::ConnectProxy() : impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
ConnectProxy::~ConnectProxy() = default;

std::uint16_t ConnectProxy::port() const { return impl_->listener.port(); }

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::size_t ConnectProxy::tunnelCount() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->tunnels;
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard guard(impl_->mutex);
  // Returns a copy made under the lock, so the caller can read it while new requests arrive.
  return impl_->asked;
}

}  // namespace standins
