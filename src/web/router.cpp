#include "web/router.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <string_view>
#include <vector>

#include "web/url.hpp"

namespace web {
namespace {

constexpr int kPresetNoRouteStatus = 404;
constexpr int kRedirectForGet = 301;
constexpr int kRedirectOtherwise = 307;  // keeps the method and body of the request

// HEAD is answered by the GET routes.
std::string_view routedAs(std::string_view method) { return method == "HEAD" ? "GET" : method; }

// The path prefix a proxy says the site is served under (X-Forwarded-Prefix) is
// put in front of the trailing-slash redirects.
bool isPrefixByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

// The prefix as one rooted path: "/" and segments, no trailing "/", doubled
// "/" and "." segments gone, ".." taking the segment before it (never above the
// root). A redirect built on it is always a path on the same host. Empty when
// the header adds nothing ("", "/", ".", "/..") and when it is unusable: blanks,
// control bytes, or any byte outside letters, digits and - . _ ~ ! $ & ' ( ) * +
// , ; = : @ / (so no "\", "%", "?" or "#" that a browser could read otherwise).
std::string forwardedPrefix(std::string_view header) {
  for (char c : header) {
    if (!isPrefixByte(c)) return {};
  }
  std::vector<std::string_view> segments;
  while (!header.empty()) {
    std::size_t slash = header.find('/');
    std::string_view segment = header.substr(0, slash);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    header.remove_prefix(slash + 1);
  }
  std::string prefix;
  for (std::string_view segment : segments) {
    prefix += '/';
    prefix += segment;
  }
  return prefix;
}

}  // namespace

Router::Router(Mode mode) {
  settings_.mode = mode;
  noRoute_.execution = Execution::IoThread;
  if (mode == Mode::Debug) {
    debugLine(fmt::format("[WARNING] Running in debug mode. In production, choose release mode: {}=release",
                          kModeVariable));
  }
}

// Copies the middleware as it stands now; an empty handler adds nothing, leaving a chain of
// middleware alone.
std::vector<Handler> Router::chainWith(Handler handler) const {
  std::vector<Handler> chain = middleware_;
  if (handler) chain.push_back(std::move(handler));
  return chain;
}

void Router::use(Handler middleware) {
  if (!routes_.empty() || noRouteHandler_) {
    throw std::logic_error("a middleware must be installed before the routes it should run in");
  }
  middleware_.push_back(std::move(middleware));
  // Rebuilt here so that unmatched requests pass through the middleware even if no handler is ever
  // set for them.
  noRoute_.chain = chainWith(noRouteHandler_);
}

void Router::addRoute(std::string_view method, std::string_view pattern, std::string_view handlerName,
                      Handler handler, Execution execution, std::size_t bodyLimit) {
  MethodTree* tree = const_cast<MethodTree*>(treeOf(method));
  if (tree == nullptr) {
    trees_.push_back({std::string(method), RouteTree{}});
    tree = &trees_.back();
  }
  tree->tree.insert(pattern, routes_.size());
  routes_.push_back({chainWith(std::move(handler)), execution, method != "GET" ? bodyLimit : 0});
  if (settings_.mode == Mode::Debug) {
    debugLine(fmt::format("{:<6} {:<25} --> {} ({} handlers)", method, pattern, handlerName,
                          routes_.back().chain.size()));
  }
}

void Router::get(std::string_view pattern, std::string_view handlerName, Handler handler, Execution execution) {
  addRoute("GET", pattern, handlerName, std::move(handler), execution);
}

void Router::post(std::string_view pattern, std::string_view handlerName, Handler handler, Execution execution,
                  std::size_t bodyLimit) {
  addRoute("POST", pattern, handlerName, std::move(handler), execution, bodyLimit);
}

void Router::setNoRoute(Handler handler, Execution execution) {
  // Kept apart from the chain as well, so that use() can tell a handler was set and refuse later
  // middleware.
  noRouteHandler_ = std::move(handler);
  noRoute_ = {chainWith(noRouteHandler_), execution};
}

void Router::setEveryAnswerHeaders(const std::vector<Header>& headers) {
  std::string lines;
  for (const auto& [name, value] : headers) lines += fmt::format("{}: {}\r\n", name, value);
  settings_.everyAnswerHeaders = std::move(lines);
}

void Router::printLoadedTemplates(const std::vector<std::string>& names) const {
  if (settings_.mode != Mode::Debug) return;
  std::string list;
  for (const std::string& name : names) list += fmt::format("\t- {}\n", name);
  debugLine(fmt::format("Loaded HTML Templates ({}): \n{}\n", names.size(), list));
}

const Router::MethodTree* Router::treeOf(std::string_view method) const {
  for (const MethodTree& tree : trees_) {
    if (tree.method == method) return &tree;
  }
  return nullptr;
}

Execution Router::prepare(Context& context) const {
  const std::string& path = context.path();
  RouteTree::Match match;
  if (const MethodTree* tree = treeOf(routedAs(context.method()))) {
    Params params;
    match = tree->tree.find(path, params);
    if (match.route) {
      const Route& route = routes_[*match.route];
      context.setParams(std::move(params));
      context.setChain(route.chain);
      return route.execution;
    }
  }
  if (match.redirectWithoutSlash && context.method() != "CONNECT" && path != "/") {
    redirectTrailingSlash(context);
    context.setChain({});
    return Execution::IoThread;
  }
  context.setStatus(kPresetNoRouteStatus);
  context.setChain(noRoute_.chain);
  return noRoute_.execution;
}

std::size_t Router::bodyLimit(std::string_view method, std::string_view path) const {
  const MethodTree* tree = treeOf(routedAs(method));
  if (tree == nullptr) return 0;
  Params params;
  RouteTree::Match match = tree->tree.find(path, params);
  return match.route ? routes_[*match.route].bodyLimit : 0;
}

void Router::redirectTrailingSlash(Context& context) const {
  // The prefix is a rooted path or nothing, so that a forged header can only
  // move the redirect within this site, never to another host.
  std::string path = forwardedPrefix(context.header("X-Forwarded-Prefix"));
  path += context.path();
  // Only paths ending in "/" are redirected; "//" becomes "/".
  if (path.size() > 1) path.resize(path.size() - 1);
  // A path starting with "//" would name a host.
  while (path.starts_with("//")) path.erase(0, 1);
  std::string location = escapePath(path);
  if (!context.rawQuery().empty()) {
    location += '?';
    location += context.rawQuery();
  }
  const bool get = context.method() == "GET" || context.method() == "HEAD";
  const int status = get ? kRedirectForGet : kRedirectOtherwise;
  if (settings_.mode == Mode::Debug) {
    debugLine(fmt::format("redirecting request {}: {} --> {}", status, path, location));
  }
  context.redirect(status, location);
}

void Router::run(Context& context) const {
  context.next();
  context.commit();
}

// Ignores the execution that prepare returns and runs the chain on the calling thread. A caller
// that honours it calls prepare and run itself, in that order.
void Router::serve(Context& context) const {
  prepare(context);
  run(context);
}

}  // namespace web
