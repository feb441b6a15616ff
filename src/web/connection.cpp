#include "web/internal/connection.hpp"

// g++ 12 sees Beast's optional content length as possibly uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// g++ 12 takes the coroutine frame allocator of Asio for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cxxabi.h>

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include <exception>
#include <memory>
#include <typeinfo>

#include "base/log_value.hpp"
#include "base/output.hpp"
#include "web/abandon.hpp"
#include "web/answer_bytes.hpp"
#include "web/page_renderer.hpp"
#include "web/request_parser.hpp"
#include "web/request_target.hpp"
#include "web/router.hpp"
#include "web/server.hpp"
#include "web/internal/worker_pool.hpp"

namespace web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Socket = asio::local::stream_protocol::socket;
using Parser = RequestParser;

// A read buffer that grew for a large request is given back once it is empty,
// so that an idle connection holds only a small one.
constexpr std::size_t kIdleBufferKeep = 8u << 10;
// At most this much is read from the socket at once.
constexpr std::size_t kReadChunk = 64u << 10;
// What a UNIX-socket peer without a bound name is called in log lines.
constexpr std::string_view kUnixPeer = "@";

std::string typeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? demangled.get() : type.name();
}

void logAbandoned(std::exception_ptr failure, std::string_view requestLine) {
  std::string what = "unknown failure";
  std::string type = "unknown exception type";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    what = e.what();
    type = typeName(typeid(e));
  } catch (...) {
  }
  // Fixed output: the operator's log watchers match "http: panic serving" as it stands.
  base::logf("http: panic serving {}: {}\n{} while serving \"{}\"\n", kUnixPeer, base::loggable(what), type,
             base::loggable(requestLine));
}

bool isPageFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const PageFailed&) {
    return true;
  } catch (...) {
  }
  return false;
}

bool describesBody(std::string_view header) {
  for (std::string_view name : {"Content-Type", "Content-Length", "ETag", "Last-Modified", "Cache-Control"}) {
    if (beast::iequals(header, name)) return true;
  }
  return false;
}

// The answer to a request whose page failed: the site's failure page with 500,
// keeping the headers set before the page was rendered except those that
// described it. Never kept by a cache: the fault may be mended any moment.
Response pageFailureAnswer(Response response, const PageRenderer* renderer) {
  std::erase_if(response.headers, [](const Header& h) { return describesBody(h.first); });
  response.status = 500;
  response.shared.reset();
  response.body.clear();
  response.headers.emplace_back("Cache-Control", "no-store");
  if (renderer != nullptr && renderer->renderFailurePage(response.body)) {
    response.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  }
  return response;
}

// The server's own answer to a request that cannot be read, or none when the
// client went away before a whole request arrived.
int statusForReadFailure(const beast::error_code& ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == asio::error::no_buffer_space) return 503;
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return 0;
  // Parse errors are Beast's own; anything else is the socket failing.
  if (ec.category() == http::make_error_code(http::error::bad_target).category()) return 400;
  return 0;
}

std::string describeRequest(const Context& context, unsigned version) {
  std::string target = context.path();
  if (!context.rawQuery().empty()) target += "?" + context.rawQuery();
  return fmt::format("{} {} HTTP/{}.{}", context.method(), target, version / 10, version % 10);
}

asio::awaitable<void> sendAndClose(Socket& socket, AnswerQueue& answers) {
  co_await answers.flush(socket);
  beast::error_code ignored;
  socket.shutdown(Socket::shutdown_both, ignored);
}

// The capacity `buffer` has once `readSize` more bytes are prepared in it, as
// the buffer grows: it doubles, or grows just enough when that is more.
std::size_t capacityAfterPrepare(const beast::flat_buffer& buffer, std::size_t readSize) {
  const std::size_t size = buffer.size();
  if (size + readSize <= buffer.capacity()) return buffer.capacity();
  return std::max(2 * size, size + readSize);
}

// A connection's state between its requests.
struct Connection {
  Socket& socket;
  beast::flat_buffer& buffer;
  AnswerQueue& answers;
  ConnectionWatch& watch;
  HeadMemory::Account& headShare;
};

// Reads until `parser` holds a whole request: the bytes already buffered first,
// then from the socket, but only after the answers still queued have gone out,
// since the client may wait for them. Once the header is in (the parser has
// taken the route's body limit from it), a "100 Continue" goes out when the
// client waits for it before sending the body. The read buffer grows only
// within the head memory left: else no_buffer_space.
asio::awaitable<beast::error_code> readRequest(Connection& connection, Parser& parser) {
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  auto& [socket, buffer, answers, watch, headShare] = connection;
  bool headStarted = false;
  bool headerSeen = false;
  for (;;) {
    if (!headStarted && buffer.size() != 0) {
      watch.headStarted();
      headStarted = true;
    }
    if (buffer.size() != 0) {
      beast::error_code ec;
      const std::size_t used = parser.put(buffer.data(), ec);
      buffer.consume(used);
      if (ec && ec != http::error::need_more) co_return ec;
      if (parser.is_done()) co_return beast::error_code{};
      if (!headerSeen && parser.is_header_done()) {
        headerSeen = true;
        watch.waiting();
        if (parser.expectsContinue && parser.version == 11) answers.addBytes(kContinue);
      }
      if (!ec && used != 0 && buffer.size() != 0) continue;
    }
    if (!answers.empty()) {
      if (beast::error_code ec = co_await answers.flush(socket)) co_return ec;
    }
    if (buffer.size() == 0 && buffer.capacity() > kIdleBufferKeep) buffer.shrink_to_fit();
    const std::size_t readSize = beast::read_size(buffer, kReadChunk);
    if (!headShare.chargeTo(capacityAfterPrepare(buffer, readSize))) co_return asio::error::no_buffer_space;
    auto [ec, n] = co_await socket.async_read_some(buffer.prepare(readSize), asio::as_tuple(asio::use_awaitable));
    buffer.commit(n);
    // More of a body keeps the connection within its idle limit.
    if (headerSeen && n != 0) watch.waiting();
    if (ec == asio::error::eof) co_return parser.got_some() ? http::error::partial_message : http::error::end_of_stream;
    if (ec) co_return ec;
  }
}

// The answer when no worker thread can take the request: the pool logged why.
constexpr int kNoWorkerStatus = 503;

// Runs the chain on the worker pool and resumes the connection on its own loop.
// A request the pool refuses is answered 503.
asio::awaitable<std::exception_ptr> runOnWorker(WorkerPool& workers, const Router& router, Context& context) {
  auto loop = co_await asio::this_coro::executor;
  std::exception_ptr failure;
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
      [&](auto resume) {
        auto shared = std::make_shared<decltype(resume)>(std::move(resume));
        const bool taken = workers.submit([&router, &context, &failure, shared, loop] {
          try {
            router.run(context);
          } catch (...) {
            failure = std::current_exception();
          }
          asio::post(loop, [shared] { std::move (*shared)(); });
        });
        if (!taken) {
          context.sendStatus(kNoWorkerStatus);
          context.commit();
          asio::post(loop, [shared] { std::move (*shared)(); });
        }
      },
      asio::use_awaitable);
  co_return failure;
}

// Runs the request's chain, under no time limit while it runs.
asio::awaitable<std::exception_ptr> answer(const Router& router, WorkerPool& workers, Context& context,
                                           Connection& connection) {
  try {
    if (router.prepare(context) == Execution::Blocking) {
      // Answers to earlier pipelined requests need not wait for a slow handler.
      if (!connection.answers.empty()) co_await connection.answers.flush(connection.socket);
      connection.watch.serving();
      co_return co_await runOnWorker(workers, router, context);
    }
    connection.watch.serving();
    router.run(context);
  } catch (...) {
    co_return std::current_exception();
  }
  co_return nullptr;
}

}  // namespace

bool HeadMemory::Account::chargeTo(std::size_t bytes) {
  if (bytes == charged_) return true;
  if (bytes < charged_) {
    pool_.held_.fetch_sub(charged_ - bytes, std::memory_order_relaxed);
    charged_ = bytes;
    return true;
  }
  const std::size_t more = bytes - charged_;
  std::size_t held = pool_.held_.load(std::memory_order_relaxed);
  do {
    if (held + more > pool_.limit_) return false;
  } while (!pool_.held_.compare_exchange_weak(held, held + more, std::memory_order_relaxed));
  charged_ = bytes;
  return true;
}

asio::awaitable<void> serveConnection(Socket socket, ConnectionShared shared, std::size_t loopSlot) {
  const auto& [router, workers, requests, heads, limits] = shared;
  beast::flat_buffer buffer;
  AnswerQueue answers;
  const std::string& everyAnswer = router.answerSettings().everyAnswerHeaders;
  ConnectionWatch watch(socket, limits);
  HeadMemory::Account headShare(heads);
  Connection connection{socket, buffer, answers, watch, headShare};
  for (;;) {
    Parser parser;
    parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser.body_limit(kMaxBodyBytes);
    parser.router = &router;
    beast::error_code ec = co_await readRequest(connection, parser);
    if (ec) {
      const int status = parser.framingStatus != 0 ? parser.framingStatus : statusForReadFailure(ec);
      if (status != 0) answers.addBytes(serverOwnAnswer(status, everyAnswer));
      co_await sendAndClose(socket, answers);
      co_return;
    }
    InFlight::Guard counted(requests, loopSlot);
    if (!counted.admitted()) {
      answers.addBytes(serverOwnAnswer(kNoWorkerStatus, everyAnswer));
      co_await sendAndClose(socket, answers);
      co_return;
    }
    const unsigned version = parser.version;
    if (version != 10 && version != 11) {
      answers.addBytes(serverOwnAnswer(505, everyAnswer));
      co_await sendAndClose(socket, answers);
      co_return;
    }
    const bool keepAlive = parser.keep_alive();
    const bool http10 = version == 10;
    const bool head = parser.verb == http::verb::head;
    base::Result<RequestTarget, std::string> target = splitTarget(parser.target);
    if (!target) {
      answers.addBytes(serverOwnAnswer(400, everyAnswer));
      co_await sendAndClose(socket, answers);
      co_return;
    }
    Request request = std::move(parser.request);
    request.path = std::move(target.value().path);
    request.rawQuery = std::move(target.value().rawQuery);
    Context context(std::move(request), router.answerSettings());
    std::exception_ptr failure = co_await answer(router, workers, context, connection);
    watch.waiting();
    Response response;
    if (failure) {
      logAbandoned(failure, describeRequest(context, version));
      if (!isPageFailure(failure)) {
        // What was answered before goes out; this request gets nothing.
        if (!answers.empty()) co_await answers.flush(socket);
        beast::error_code ignored;
        socket.close(ignored);
        co_return;
      }
      // Nothing of this answer has been sent: the visitor reads that this page
      // cannot be shown, not that the site is down.
      response = pageFailureAnswer(context.takeResponse(), router.answerSettings().renderer);
    } else {
      response = context.takeResponse();
    }
    const bool keepOpen = keepAlive && !requests.stopping();
    answers.add(std::move(response), keepOpen, http10, !head);
    if (!keepOpen) {
      co_await sendAndClose(socket, answers);
      co_return;
    }
    // The answer leaves while its request still counts as being served, unless
    // more pipelined requests wait in the buffer: theirs go out with it.
    if (buffer.size() == 0 || answers.full()) {
      if (co_await answers.flush(socket)) co_return;
    }
  }
}

}  // namespace web
