#include "web/internal/connection.hpp"

// g++ 12 takes the coroutine frame allocator of Asio for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "web/answer_bytes.hpp"

namespace web {
namespace {

// A burst of pipelined requests is answered in writes of at most this many
// answers or bytes, so that a client sending many at once gets answers while
// the rest are still being served, and the queue's memory stays small.
constexpr std::size_t kMaxQueuedAnswers = 32;
constexpr std::size_t kMaxQueuedBytes = 256u << 10;
// A head string that grew beyond this (a very large header set) is not kept
// for the next answer.
constexpr std::size_t kHeadKeep = 1u << 10;

}  // namespace

AnswerQueue::Entry& AnswerQueue::nextEntry() {
  if (count_ == entries_.size()) entries_.emplace_back();
  Entry& entry = entries_[count_++];
  entry.head.clear();
  return entry;
}

void AnswerQueue::add(Response response, bool keepAlive, bool http10, bool withBody) {
  Entry& entry = nextEntry();
  appendAnswerHead(response, keepAlive, http10, entry.head);
  entry.response = std::move(response);
  entry.withBody = withBody;
  bytes_ += entry.head.size() + (withBody ? entry.response.bytes().size() : 0);
}

void AnswerQueue::addBytes(std::string_view bytes) {
  Entry& entry = nextEntry();
  entry.head.assign(bytes);
  entry.response = Response{};
  entry.withBody = false;
  bytes_ += bytes.size();
}

bool AnswerQueue::full() const { return count_ >= kMaxQueuedAnswers || bytes_ >= kMaxQueuedBytes; }

boost::asio::awaitable<boost::system::error_code> AnswerQueue::flush(Socket& socket) {
  namespace asio = boost::asio;
  buffers_.clear();
  for (std::size_t i = 0; i < count_; ++i) {
    buffers_.push_back(asio::buffer(entries_[i].head));
    std::string_view body = entries_[i].response.bytes();
    if (entries_[i].withBody && !body.empty()) buffers_.push_back(asio::buffer(body));
  }
  auto [ec, written] = co_await asio::async_write(socket, buffers_, asio::as_tuple(asio::use_awaitable));
  for (std::size_t i = 0; i < count_; ++i) {
    entries_[i].response = Response{};
    if (entries_[i].head.capacity() > kHeadKeep) std::string().swap(entries_[i].head);
  }
  count_ = 0;
  bytes_ = 0;
  co_return ec;
}

}  // namespace web
