#pragma once
// The routes of one method as a radix tree: a run of literal text with a single
// continuation is one node, a ":name" segment is a parameter node. The tree's
// shape also decides the trailing-slash redirects:
//  - a path that is a route's full path plus one "/" is redirected when no longer
//    route continues that route with "/";
//  - a path ending in "/" exactly at a node that is a lone "/" with a parameter
//    below it is redirected.
// Safe for concurrent lookups once built; insert() is not.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/context.hpp"

namespace web {

class RouteTree {
 public:
  RouteTree();
  ~RouteTree();
  RouteTree(RouteTree&&) noexcept;
  RouteTree& operator=(RouteTree&&) noexcept;

  // Adds `pattern` ("/albums/:album/:song") for route number `route`. Throws
  // std::invalid_argument for a pattern that is malformed, registered twice, or
  // puts a parameter beside literal text at the same place.
  void insert(std::string_view pattern, std::size_t route);

  struct Match {
    std::optional<std::size_t> route;  // set when a route matches
    bool redirectWithoutSlash = false; // set when the path should lose its final "/"
  };
  // Looks `path` up; on a match the parameters are appended to `params`.
  Match find(std::string_view path, Params& params) const;

  struct Node;  // defined in the .cpp only

 private:
  std::unique_ptr<Node> root_;
};

}  // namespace web
