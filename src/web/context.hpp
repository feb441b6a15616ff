#pragma once
// The request context: one per request, handed along the handler chain. It holds
// the request, the path parameters, a key-value store, the answer being built and
// the answer functions every handler uses.
//
// A context belongs to one request and one thread at a time; it is not safe for
// concurrent use.
#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/mode.hpp"

namespace tmpl {
class Value;
}

namespace web {

class Context;
class PageRenderer;

using Handler = std::function<void(Context&)>;
using Header = std::pair<std::string, std::string>;
using Params = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string path;      // percent-escapes resolved
  std::string rawQuery;  // the text after "?", as sent
  std::vector<Header> headers;
  std::string body;
};

struct Response {
  int status = 200;
  std::vector<Header> headers;  // in the order set; the server adds length and date
  std::string body;             // the bytes written, unless `shared` is set
  // A body rendered once and kept elsewhere; sent instead of `body` without a copy.
  std::shared_ptr<const std::string> shared;
  // Header lines ("Name: value\r\n") every answer of the router carries, written
  // after `headers`; owned by the router's settings.
  std::string_view everyAnswer;

  // The body that goes out.
  std::string_view bytes() const { return shared ? std::string_view(*shared) : std::string_view(body); }
};

// What the answers need from the router. Must outlive every context using it.
struct AnswerSettings {
  Mode mode = Mode::Release;
  const PageRenderer* renderer = nullptr;
  std::string everyAnswerHeaders = {};  // header lines added to every answer
};

class Context {
 public:
  Context(Request request, const AnswerSettings& settings);

  // The request.
  const Request& request() const { return request_; }
  const std::string& method() const { return request_.method; }
  const std::string& path() const { return request_.path; }
  const std::string& rawQuery() const { return request_.rawQuery; }
  const std::string& body() const { return request_.body; }
  // The first request header of that name (any letter case); empty when absent.
  std::string_view header(std::string_view name) const;

  // Path parameters, decoded; empty text for an unknown name.
  std::string_view param(std::string_view name) const;
  void setParams(Params params) { params_ = std::move(params); }

  // The per-request store. get() returns nullptr for a missing key.
  void set(std::string key, std::any value);
  const std::any* get(std::string_view key) const;
  // The value under `key`, or nullptr when there is none. A value of another
  // type is a programming mistake (two parts of the code disagree on the key)
  // and throws std::logic_error, which abandons the request.
  template <class T>
  const T* getAs(std::string_view key) const {
    const std::any* value = get(key);
    if (value == nullptr) return nullptr;
    const T* typed = std::any_cast<T>(value);
    if (typed == nullptr) {
      throw std::logic_error("the request value under \"" + std::string(key) + "\" has another type");
    }
    return typed;
  }

  // Answer state. The status starts at 200; once committed, status and headers
  // no longer change (in debug mode an attempted status change prints a warning).
  int status() const { return response_.status; }
  bool committed() const { return committed_; }
  void setStatus(int status);
  void commit() { committed_ = true; }
  // Replaces a response header; ignored once committed.
  void setHeader(std::string_view name, std::string value);
  // The response header of that name (any letter case); empty when absent.
  std::string_view responseHeader(std::string_view name) const;
  // Appends body bytes; non-empty bytes commit the answer.
  void write(std::string_view bytes);
  // Page answer with bytes rendered before: as page() with a template whose
  // output is `bytes`, which the answer shares instead of copying. Later writes
  // append to a copy.
  void sharedPage(int status, std::shared_ptr<const std::string> bytes);
  // Page answer with kept bytes and their entity tag `tag`: as sharedPage(), and
  // ETag and Cache-Control (`cacheControl`) are set. When the request's
  // If-None-Match names the tag, the answer is 304 with neither body nor type.
  // Replaces the status, those headers and the body of a page answer written
  // before (the rendering the bytes were kept from).
  void keptPage(int status, std::shared_ptr<const std::string> bytes, std::string_view tag,
                std::string_view cacheControl);
  const Response& response() const { return response_; }
  // The body written so far, moved out (to be kept and sent through keptPage()).
  std::string takeBody() { return std::exchange(response_.body, std::string()); }
  // The answer, moved out to be sent; the context is done with it afterwards.
  Response takeResponse() { return std::move(response_); }

  // Page answer: sets the status, declares HTML unless a type is set, renders
  // the template into the body. Throws (abandoning the request) when rendering fails.
  void page(int status, std::string_view templateName, const tmpl::Value& data);
  // Redirect answer: path targets cleaned, full addresses unchanged; GET gets a
  // one-line HTML body, other methods none.
  void redirect(int status, std::string_view target);
  // Error answer: status committed at once, rest of the chain skipped. Why it
  // failed is the caller's to log; the answer never tells.
  void error(int status);
  // Error answer with a page as its body: as error(), with the template rendered
  // under `status`. When the template is missing or fails, the body stays empty
  // and the answer is the bare status.
  void errorPage(int status, std::string_view templateName, const tmpl::Value& data);
  // Bare status answer: the status, with an empty body at the end of the chain.
  void sendStatus(int status) { setStatus(status); }

  // The handler chain. next() runs the handlers after the current one; abort()
  // skips those not yet run.
  void setChain(std::span<const Handler> chain);
  void next();
  void abort() { index_ = kAborted; }
  bool aborted() const { return index_ >= kAborted; }

 private:
  static constexpr std::size_t kAborted = static_cast<std::size_t>(-1) / 2;

  Request request_;
  const AnswerSettings* settings_;
  Params params_;
  std::vector<std::pair<std::string, std::any>> values_;
  void declareHtml();
  std::string& ownBody();
  void replaceHeader(std::string_view name, std::string value);

  Response response_;
  bool committed_ = false;
  std::span<const Handler> chain_;
  std::size_t index_ = static_cast<std::size_t>(-1);
};

// Prints a line behind the router's debug prefix on standard output.
void debugLine(std::string_view text);

}  // namespace web
