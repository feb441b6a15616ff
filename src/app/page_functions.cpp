#include "app/page_functions.hpp"

#include <charconv>

namespace app {

void appendMoney(std::int64_t cents, std::string& out) {
  constexpr std::int64_t kCentsPerEuro = 100;
  out += "€";
  // Whole numbers throughout: exact for every amount, where a division in
  // floating point would round the largest ones.
  std::uint64_t magnitude = static_cast<std::uint64_t>(cents);
  if (cents < 0) {
    out += '-';
    magnitude = 0 - magnitude;
  }
  char euros[24];
  const auto end = std::to_chars(euros, euros + sizeof euros, magnitude / kCentsPerEuro).ptr;
  out.append(euros, end);
  const auto rest = static_cast<unsigned>(magnitude % kCentsPerEuro);
  out += '.';
  out += static_cast<char>('0' + rest / 10);
  out += static_cast<char>('0' + rest % 10);
}

std::string formatMoney(std::int64_t cents) {
  std::string text;
  appendMoney(cents, text);
  return text;
}

tmpl::FuncMap pageFunctions(const base::Clock& clock) {
  tmpl::FuncMap funcs;
  using Args = std::span<const tmpl::Value>;
  funcs["formatMoney"] = tmpl::Func::writer([](Args args, std::string& out) -> tmpl::Func::Outcome {
    if (args.size() != 1 || args[0].kind() != tmpl::Value::Kind::Int) {
      return base::fail(std::string("formatMoney takes one integer amount of cents"));
    }
    appendMoney(args[0].integer(), out);
    return {};
  });
  funcs["currentYear"] = tmpl::Func::writer([&clock](Args args, std::string& out) -> tmpl::Func::Outcome {
    if (!args.empty()) return base::fail(std::string("currentYear takes no arguments"));
    out += base::localYear(clock.now());
    return {};
  });
  return funcs;
}

}  // namespace app
