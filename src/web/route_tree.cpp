/*
 * Builds and searches the tree of route patterns. Insertion cuts a pattern into literal runs and
 * parameter names and walks down from an empty root, splitting a node where a new literal parts
 * from its text. Because a node never has both literal children and a parameter child, a lookup
 * has one possible way down and never backtracks.
 */
#include "web/internal/route_tree.hpp"

#include <stdexcept>

namespace web {

struct RouteTree::Node {
  std::string text;  // the literal run, or the parameter's name
  bool isParam = false;
  std::vector<std::unique_ptr<Node>> literals;  // children, each with its own first byte
  std::unique_ptr<Node> param;                  // a parameter child, never beside literals
  // Set only where a pattern ends; nodes made by a split or passed on the way have none.
  std::optional<std::size_t> route;

  Node* literalChild(char first) const {
    for (const auto& child : literals) {
      if (child->text.front() == first) return child.get();
    }
    return nullptr;
  }
};

namespace {

using Node = RouteTree::Node;

[[noreturn]] void reject(std::string_view pattern, std::string_view why) {
  throw std::invalid_argument(std::string(why) + " in route pattern \"" + std::string(pattern) + "\"");
}

std::size_t commonPrefix(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// Cuts `node` after `length` bytes; the rest becomes its only child.
void split(Node& node, std::size_t length) {
  // The new node takes over the text's tail, the children and the route, while the front part
  // stays at the same address, so the parent's pointer still holds. With "/albums" present, adding
  // "/artists" cuts it into "/a" and "lbums", and "rtists" then joins as a second child.
  auto rest = std::make_unique<Node>();
  rest->text = node.text.substr(length);
  rest->literals = std::move(node.literals);
  rest->param = std::move(node.param);
  rest->route = node.route;
  node.text.resize(length);
  node.literals.clear();
  node.literals.push_back(std::move(rest));
  node.route.reset();
}

// Returns the node at which the literal ends, creating or splitting nodes as needed.
Node* insertLiteral(Node* node, std::string_view literal, std::string_view pattern) {
  while (!literal.empty()) {
    Node* child = node->literalChild(literal.front());
    if (child == nullptr) {
      if (node->param) reject(pattern, "literal text beside a parameter");
      auto fresh = std::make_unique<Node>();
      fresh->text = std::string(literal);
      child = fresh.get();
      node->literals.push_back(std::move(fresh));
      return child;
    }
    std::size_t common = commonPrefix(child->text, literal);
    // The child was chosen by its first byte, so at least one byte is shared: no node is left with
    // empty text and each round shortens the literal.
    if (common < child->text.size()) split(*child, common);
    literal.remove_prefix(common);
    node = child;
  }
  return node;
}

Node* insertParam(Node* node, std::string_view name, std::string_view pattern) {
  if (name.empty()) reject(pattern, "a parameter without a name");
  if (!node->literals.empty()) reject(pattern, "a parameter beside literal text");
  // Patterns may share a parameter only under the same name, as the node stores just one.
  if (node->param && node->param->text != name) reject(pattern, "two parameter names at one place");
  if (!node->param) {
    node->param = std::make_unique<Node>();
    node->param->text = std::string(name);
    node->param->isParam = true;
  }
  return node->param.get();
}

}  // namespace

RouteTree::RouteTree() : root_(std::make_unique<Node>()) {}
// Defined here because destroying the unique_ptr needs the complete Node. The moves leave the
// source without a root, so it must be assigned again before insert or find.
RouteTree::~RouteTree() = default;
RouteTree::RouteTree(RouteTree&&) noexcept = default;
RouteTree& RouteTree::operator=(RouteTree&&) noexcept = default;

void RouteTree::insert(std::string_view pattern, std::size_t route) {
  if (pattern.empty() || pattern.front() != '/') reject(pattern, "a path not starting with \"/\"");
  Node* node = root_.get();
  std::string_view rest = pattern;
  while (!rest.empty()) {
    if (rest.front() == ':') {
      std::size_t end = rest.find('/');
      if (end == std::string_view::npos) end = rest.size();
      node = insertParam(node, rest.substr(1, end - 1), pattern);
      rest.remove_prefix(end);
      continue;
    }
    // A parameter starts only right after "/": the literal run ends before it.
    std::size_t colon = rest.find("/:");
    // The "/" stays with the literal: "/albums/:album/:song" is cut into "/albums/", album, "/"
    // and song.
    std::size_t end = colon == std::string_view::npos ? rest.size() : colon + 1;
    std::string_view literal = rest.substr(0, end);
    if (literal.find(':') != std::string_view::npos) reject(pattern, "a \":\" inside a segment");
    node = insertLiteral(node, literal, pattern);
    rest.remove_prefix(end);
  }
  if (node->route) reject(pattern, "a route registered twice");
  node->route = route;
}

// Parameters are appended on the way down, so a failed lookup can leave some in params; callers
// here pass a fresh list each time.
RouteTree::Match RouteTree::find(std::string_view path, Params& params) const {
  const Node* node = root_.get();
  std::string_view rest = path;
  for (;;) {
    if (node->isParam) {
      // The value runs to the next "/"; it may be empty where more path follows.
      std::size_t end = rest.find('/');
      if (end == std::string_view::npos) end = rest.size();
      params.emplace_back(node->text, std::string(rest.substr(0, end)));
      rest.remove_prefix(end);
    } else {
      if (!rest.starts_with(node->text)) return {};
      rest.remove_prefix(node->text.size());
    }
    if (rest.empty()) {
      if (node->route) return {node->route, false};
      // With "/albums" and "/albums/:album" the tree holds "/albums" and below it a lone "/", so
      // "/albums/" is redirected. With only the second route the node is "/albums/" and nothing is
      // redirected.
      bool loneSlashBeforeParam = !node->isParam && node->text == "/" && node->param != nullptr;
      return {std::nullopt, loneSlashBeforeParam};
    }
    const Node* next = node->literalChild(rest.front());
    if (next == nullptr) next = node->param.get();
    // Only a final "/" is left over and the route ends here: "/about/" for a route "/about", or
    // "/albums/7/" for "/albums/:album".
    if (next == nullptr) return {std::nullopt, rest == "/" && node->route.has_value()};
    node = next;
  }
}

}  // namespace web
