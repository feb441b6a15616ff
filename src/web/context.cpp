/*
 * Holds one request and gathers its answer in memory while a chain of handlers runs. Once
 * committed_ is set, setStatus and setHeader leave the answer as it is, so handlers must call them
 * before writing a body. The body is either the answer's own string or a shared, read-only one,
 * and ownBody turns the second into the first before bytes are appended. The chain advances
 * through one index that nested calls of next share.
 */
#include "web/context.hpp"

#include <fmt/format.h>

#include <exception>

#include "base/ascii.hpp"
#include "base/output.hpp"
#include "web/abandon.hpp"
#include "web/entity_tag.hpp"
#include "web/page_renderer.hpp"
#include "web/internal/answer_parts.hpp"
#include "web/url.hpp"

namespace web {
namespace {

constexpr std::string_view kDebugPrefix = "[MIREL-debug] ";
constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
constexpr int kNotModified = 304;

}  // namespace

void debugLine(std::string_view text) {
  std::string line(kDebugPrefix);
  line += text;
  // The prefix keeps the line from being empty, so back() has a character to read.
  if (line.back() != '\n') line += '\n';
  base::plainText(line);
}

// The settings are kept by pointer and must outlive the context.
Context::Context(Request request, const AnswerSettings& settings)
    : request_(std::move(request)), settings_(&settings) {
  response_.everyAnswer = settings.everyAnswerHeaders;
}

// The first match wins, and a missing header looks the same as an empty one. The view refers to
// the stored request.
std::string_view Context::header(std::string_view name) const {
  for (const auto& [key, value] : request_.headers) {
    if (base::equalsIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

std::string_view Context::param(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key == name) return value;
  }
  return {};
}

// Replacing an existing entry keeps each key unique, so get can stop at its first match.
void Context::set(std::string key, std::any value) {
  for (auto& entry : values_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::move(key), std::move(value));
}

const std::any* Context::get(std::string_view key) const {
  for (const auto& entry : values_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

void Context::setStatus(int status) {
  // Tested before the commit check, so repeating the current status after the commit causes no
  // warning.
  if (status == response_.status) return;
  if (committed_) {
    if (settings_->mode == Mode::Debug) {
      debugLine(fmt::format("[WARNING] Headers were already written. Wanted to override status code {} with {}",
                            response_.status, status));
    }
    return;
  }
  response_.status = status;
}

void Context::setHeader(std::string_view name, std::string value) {
  if (committed_) return;
  replaceHeader(name, std::move(value));
}

// Ignores the commit, unlike setHeader, which keptPage relies on. An existing header keeps its
// place and spelling.
void Context::replaceHeader(std::string_view name, std::string value) {
  for (auto& entry : response_.headers) {
    if (base::equalsIgnoringAsciiCase(entry.first, name)) {
      entry.second = std::move(value);
      return;
    }
  }
  response_.headers.emplace_back(std::string(name), std::move(value));
}

std::string_view Context::responseHeader(std::string_view name) const {
  for (const auto& [key, value] : response_.headers) {
    if (base::equalsIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

std::string& Context::ownBody() {
  if (response_.shared) {
    // The shared bytes are const and may have other holders, so they are copied before anything is
    // appended.
    response_.body.assign(*response_.shared);
    response_.shared.reset();
  }
  return response_.body;
}

void Context::write(std::string_view bytes) {
  // An empty write does not commit, leaving status and headers open to change.
  if (bytes.empty()) return;
  committed_ = true;
  ownBody() += bytes;
}

void Context::declareHtml() {
  if (responseHeader("Content-Type").empty()) setHeader("Content-Type", std::string(kHtmlType));
}

void Context::page(int status, std::string_view templateName, const tmpl::Value& data) {
  setStatus(status);
  declareHtml();
  if (settings_->renderer == nullptr) throw AbandonRequest("no page renderer is set");
  // Rendered straight into the body: the renderer appends, and a failure abandons
  // the whole answer anyway.
  std::string& body = ownBody();
  const std::size_t before = body.size();
  settings_->renderer->render(templateName, data, body);
  // A template that produced nothing leaves the answer uncommitted, as an empty write does.
  if (body.size() != before) committed_ = true;
}

void Context::sharedPage(int status, std::shared_ptr<const std::string> bytes) {
  setStatus(status);
  declareHtml();
  if (bytes->empty()) return;
  // Only one of the two bodies may be in use, so when one has begun the new bytes are copied onto
  // its end.
  if (response_.shared || !response_.body.empty()) {
    write(*bytes);
    return;
  }
  response_.shared = std::move(bytes);
  committed_ = true;
}

// Discards whatever body and status were set before, even after a commit. When If-None-Match names
// the tag, the answer becomes a 304 with the tag and cache rule but no body or Content-Type.
void Context::keptPage(int status, std::shared_ptr<const std::string> bytes, std::string_view tag,
                       std::string_view cacheControl) {
  response_.body.clear();
  response_.shared.reset();
  // The answer is still in memory: headers set with the rendering can change.
  replaceHeader("ETag", std::string(tag));
  replaceHeader("Cache-Control", std::string(cacheControl));
  if (noneMatchNames(header("If-None-Match"), tag)) {
    response_.status = kNotModified;
    std::erase_if(response_.headers,
                  [](const Header& h) { return base::equalsIgnoringAsciiCase(h.first, "Content-Type"); });
    committed_ = true;
    return;
  }
  // Assigned directly because setStatus would refuse the change on a committed answer.
  response_.status = status;
  if (responseHeader("Content-Type").empty()) replaceHeader("Content-Type", std::string(kHtmlType));
  response_.shared = std::move(bytes);
  committed_ = true;
}

void Context::redirect(int status, std::string_view target) {
  std::string location = resolveRedirectTarget(target, request_.path);
  // Location and status come before write, which commits and would make both calls do nothing. The
  // header and the link need different escaping, so each starts from the plain location.
  setHeader("Location", escapeNonPrintable(location));
  setStatus(status);
  // HEAD gets the head of GET's answer, Content-Length included.
  if (request_.method == "GET" || request_.method == "HEAD") {
    setHeader("Content-Type", std::string(kHtmlType));
    write(fmt::format("<a href=\"{}\">{}</a>.\n\n", htmlEscape(location), statusText(status)));
  }
  // Other methods, such as POST, wrote no body, so the commit has to be made here.
  committed_ = true;
}

void Context::error(int status) {
  setStatus(status);
  committed_ = true;
  abort();
}

void Context::errorPage(int status, std::string_view templateName, const tmpl::Value& data) {
  // Rendered into a separate string, so a failure halfway leaves no partial page in the answer.
  std::string page;
  if (settings_->renderer != nullptr) {
    try {
      settings_->renderer->render(templateName, data, page);
    } catch (const std::exception&) {
      // A page that cannot be shown leaves the bare status, which says as much.
      page.clear();
    }
  }
  setStatus(status);
  if (!page.empty()) {
    setHeader("Content-Type", std::string(kHtmlType));
    // Appended without write, so the commit is left to error, whose own setStatus then finds the
    // status already in place.
    response_.body += page;
  }
  error(status);
}

void Context::setChain(std::span<const Handler> chain) {
  chain_ = chain;
  // The largest index stands for "before the first handler": the increment in next wraps it to 0.
  // The span does not own the handlers, which must outlive its use.
  index_ = static_cast<std::size_t>(-1);
}

// A handler may call this to run the rest of the chain and then continue. With three handlers, if
// the first calls next, the inner loop runs 1 and 2 and stops at 3; back outside, the index
// becomes 4 and the loop ends, so none runs twice. If a handler does not call it, the loop moves
// on by itself.
void Context::next() {
  for (++index_; index_ < chain_.size(); ++index_) {
    chain_[index_](*this);
  }
}

}  // namespace web
