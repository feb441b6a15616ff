#pragma once
// A loaded template file and positions in it, for error messages.
#include <cstdint>
#include <string>
#include <string_view>

namespace tmpl {

struct Source {
  std::string name;  // the file's base name, as errors show it
  std::string text;
};

// A byte offset into one Source. The Source outlives every Pos that points at it.
struct Pos {
  const Source* source = nullptr;
  std::uint32_t offset = 0;
};

// "name:line:col" of the position, lines and columns counted from 1.
std::string describe(Pos pos);

// "name:line:col: what", the form of every parse and execution message.
std::string positioned(Pos pos, std::string_view what);

}  // namespace tmpl
