/*
 * Lowers only the first letter; later capitals in the message stay.
 */
#include "base/os_error.hpp"

#include "base/ascii.hpp"

namespace base {

std::string causeText(std::error_code cause) {
  std::string text = cause.message();
  if (!text.empty()) text[0] = asciiLower(text[0]);
  return text;
}

}  // namespace base
