#pragma once
// Internal to the server: the answers of one connection waiting to go out.
// Answers to pipelined requests that arrived together leave in one write; each
// answer's head is built into storage the connection keeps, and its body is
// sent from where it lies (the response, or a page kept in memory).
// Only the server's own sources include this header.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "web/context.hpp"

namespace web {

class AnswerQueue {
 public:
  using Socket = boost::asio::local::stream_protocol::socket;

  // Queues the answer `response`; its body only when `withBody` (not for HEAD).
  void add(Response response, bool keepAlive, bool http10, bool withBody);
  // Queues bytes the server sends on its own (interim and error answers).
  void addBytes(std::string_view bytes);

  bool empty() const { return count_ == 0; }
  // True once so much waits that it should go out before the next request is read.
  bool full() const;

  // Sends everything queued in one write and empties the queue.
  boost::asio::awaitable<boost::system::error_code> flush(Socket& socket);

 private:
  struct Entry {
    std::string head;
    Response response;
    bool withBody = false;
  };

  Entry& nextEntry();

  std::vector<Entry> entries_;  // the first count_ are queued; the rest keep their storage
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  std::vector<boost::asio::const_buffer> buffers_;
};

}  // namespace web
