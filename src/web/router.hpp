#pragma once
// The router: method and path-pattern routes, one middleware, the no-route
// chain and the trailing-slash redirects.
//
// Set up (use, routes, no-route handler, renderer) before serving; afterwards
// it is only read, and safe for concurrent use by every connection.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/context.hpp"
#include "web/mode.hpp"
#include "web/internal/route_tree.hpp"

namespace web {

class PageRenderer;

// Where a route's chain runs: on the connection's I/O thread, or on the worker
// pool for handlers that wait on the outside world (store, payments, mail).
enum class Execution { IoThread, Blocking };

// The largest body a route reads unless it names a smaller limit: every body is
// held in memory, and the largest form the site reads (multipart values, 42 MiB)
// fits below it.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

class Router {
 public:
  // In debug mode prints the creation warning.
  explicit Router(Mode mode);

  Mode mode() const { return settings_.mode; }
  // `renderer` must outlive the router; nullptr makes every page answer fail.
  void setRenderer(const PageRenderer* renderer) { settings_.renderer = renderer; }
  const AnswerSettings& answerSettings() const { return settings_; }
  // Headers every answer carries, the server's own ones included (the site's
  // security policy). Set before serving.
  void setEveryAnswerHeaders(const std::vector<Header>& headers);

  // The middleware runs first in every route's chain and in the no-route chain.
  // Installed before any route and the no-route handler, so that none can miss
  // it: afterwards it throws std::logic_error.
  void use(Handler middleware);
  // Registers a route; `handlerName` is shown in the debug route line. Throws
  // std::invalid_argument for a malformed or conflicting pattern.
  // A route of another method than GET reads bodies up to `bodyLimit` bytes;
  // a longer one is refused with 413 before it is read.
  void addRoute(std::string_view method, std::string_view pattern, std::string_view handlerName,
                Handler handler, Execution execution = Execution::IoThread,
                std::size_t bodyLimit = kMaxBodyBytes);
  void get(std::string_view pattern, std::string_view handlerName, Handler handler,
           Execution execution = Execution::IoThread);
  void post(std::string_view pattern, std::string_view handlerName, Handler handler,
            Execution execution = Execution::IoThread, std::size_t bodyLimit = kMaxBodyBytes);
  // The handler for requests no route fits; the status is preset to 404.
  void setNoRoute(Handler handler, Execution execution = Execution::IoThread);

  // In debug mode prints "Loaded HTML Templates (n): " and the names, one per line.
  void printLoadedTemplates(const std::vector<std::string>& names) const;

  // Finds what answers the request: fills the path parameters and the chain, or
  // answers a trailing-slash redirect at once (leaving nothing to run). HEAD is
  // answered as GET (the server leaves the body out). Returns where run() must
  // be called.
  Execution prepare(Context& context) const;
  // Runs the prepared chain; commits the current status when nothing did. Lets
  // every exception of a handler through: it abandons the request.
  void run(Context& context) const;
  // How many body bytes the route for `method` and the decoded `path` reads at
  // most; 0 when it reads none (GET routes, redirects and the no-route chain),
  // so that the body is dropped as it arrives, never held in memory.
  std::size_t bodyLimit(std::string_view method, std::string_view path) const;
  // prepare() and run() on the calling thread.
  void serve(Context& context) const;

 private:
  struct Route {
    std::vector<Handler> chain;
    Execution execution;
    std::size_t bodyLimit = 0;
  };
  struct MethodTree {
    std::string method;
    RouteTree tree;
  };

  const MethodTree* treeOf(std::string_view method) const;
  void redirectTrailingSlash(Context& context) const;
  std::vector<Handler> chainWith(Handler handler) const;

  AnswerSettings settings_;
  std::vector<Handler> middleware_;
  std::vector<Route> routes_;
  std::vector<MethodTree> trees_;
  Handler noRouteHandler_;
  Route noRoute_;
};

}  // namespace web
