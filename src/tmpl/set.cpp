/*
 * Loads template files into a set and renders from it by name. Each file is read and parsed into
 * byName_; once all are in, escapeAll() derives variants from the templates, fills entries_ and
 * compiles. execute() then needs just entries_ and entryErrors_. byName_ and entries_ hold plain
 * pointers into defs_ and variants_, so those must outlive every look-up unchanged.
 */
#include "tmpl/set.hpp"

#include <glob.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tmpl/internal/compile.hpp"
#include "tmpl/internal/escaper.hpp"
#include "tmpl/internal/exec.hpp"
#include "tmpl/internal/parser.hpp"

namespace tmpl {
namespace {

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ParseError("cannot open " + path + ": " + std::strerror(errno));
  std::ostringstream content;
  // An empty file makes this insertion set failbit on content, which is not tested, so the result
  // is empty text.
  content << in.rdbuf();
  if (in.bad()) throw ParseError("cannot read " + path + ": " + std::strerror(errno));
  return content.str();
}

std::vector<std::string> matchingFiles(const std::string& pattern) {
  glob_t found{};
  const int rc = ::glob(pattern.c_str(), 0, nullptr, &found);
  // The paths are copied out because globfree() releases glob's strings before the checks below
  // can throw.
  std::vector<std::string> paths;
  if (rc == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  }
  ::globfree(&found);
  if (rc == GLOB_NOMATCH || (rc == 0 && paths.empty())) {
    throw ParseError("no file matches \"" + pattern + "\"");
  }
  if (rc != 0) throw ParseError("cannot list files matching \"" + pattern + "\"");
  return paths;  // glob(3) sorts them
}

}  // namespace

Set::Set() = default;
Set::~Set() = default;

std::shared_ptr<const Set> Set::parseGlob(const std::string& pattern, const FuncMap& funcs) {
  std::shared_ptr<Set> set(new Set());
  set->load(matchingFiles(pattern), funcs);
  return set;
}

std::shared_ptr<const Set> Set::parseFile(const std::string& path, const FuncMap& funcs) {
  std::shared_ptr<Set> set(new Set());
  set->load({path}, funcs);
  return set;
}

void Set::load(const std::vector<std::string>& paths, const FuncMap& funcs) {
  funcs_ = funcs;
  for (const std::string& path : paths) addSource(path);
  escapeAll();
}

void Set::addSource(const std::string& path) {
  auto source = std::make_unique<Source>(Source{baseName(path), readFile(path)});
  auto templates = parseSource(*source, funcs_);
  fileNames_.push_back(source->name);
  for (auto& def : templates) {
    // Names are unique over the whole set: a/index.html and b/index.html cannot be loaded
    // together, as both become index.html.
    if (byName_.count(def->name) != 0) {
      throw ParseError(positioned(def->pos, "template \"" + def->name + "\" is defined twice"));
    }
    byName_.emplace(def->name, def.get());
    defs_.push_back(std::move(def));
  }
  sources_.push_back(std::move(source));
}

void Set::escapeAll() {
  Escaper escaper(byName_);
  for (const std::string& name : fileNames_) {
    entries_.emplace(name, &escaper.escapeInText(*byName_.at(name)));
  }
  for (const auto& [name, def] : byName_) {
    if (entries_.count(name) != 0) continue;
    // For a file template the same error ends the load. Here it is kept for execute() to report,
    // so a defined template that fails on its own does not stop the others from loading.
    try {
      entries_.emplace(name, &escaper.escapeInText(*def));
    } catch (const ParseError& e) {
      entryErrors_.emplace(name, e.what());
    }
  }
  // entries_ already points at these variants, so they have to arrive by moves, which leave a
  // deque's elements where they are; copying them would leave the pointers dangling.
  variants_ = escaper.release();
  compileAll(variants_);
}

std::vector<std::string> Set::names() const {
  std::vector<std::string> sorted = fileNames_;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// True also for a defined template listed in entryErrors_, which execute() refuses to run.
bool Set::has(std::string_view name) const { return byName_.find(name) != byName_.end(); }

base::Status<ExecError> Set::execute(std::string_view name, const Value& data, std::string& out) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    if (auto bad = entryErrors_.find(name); bad != entryErrors_.end()) {
      return base::fail(ExecError{"template \"" + std::string(name) + "\" cannot run on its own: " + bad->second});
    }
    return base::fail(ExecError{"no template is named \"" + std::string(name) + "\""});
  }
  return runVariant(*it->second, data, out);
}

}  // namespace tmpl
