#pragma once
// The listening half every stand-in shares: a socket on 127.0.0.1 at a port the
// system picks, an I/O context and the one thread that runs it. Each accepted
// connection goes to the serving coroutine, spawned detached on that context.
// The state the coroutines use must outlive the running thread: its owner
// declares it first, or stops the listener before it goes. Construct, then start
// once; destruction stops.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <thread>

namespace standins {

class LoopbackListener {
 public:
  using Serve = std::function<boost::asio::awaitable<void>(boost::asio::ip::tcp::socket)>;

  // Listens at once (connections wait until start). Throws when it cannot.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Accepts connections on the thread from now on, each served by `serve`.
  void start(Serve serve);
  // Ends the thread, and with it every connection; nothing runs afterwards.
  void stop();

  boost::asio::io_context& io() { return io_; }
  std::uint16_t port() const { return port_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace standins
