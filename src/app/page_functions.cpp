#include "app/page_functions.hpp"

#include <fmt/format.h>

namespace app {

std::string formatMoney(std::int64_t cents) {
  return fmt::format("€{:.2f}", static_cast<double>(cents) / 100);
}

tmpl::FuncMap pageFunctions(const base::Clock& clock) {
  tmpl::FuncMap funcs;
  funcs["formatMoney"] = [](std::span<const tmpl::Value> args) -> tmpl::Value {
    if (args.size() != 1 || args[0].kind() != tmpl::Value::Kind::Int) {
      throw tmpl::ValueError("formatMoney takes one integer amount of cents");
    }
    return formatMoney(args[0].integer());
  };
  funcs["currentYear"] = [&clock](std::span<const tmpl::Value> args) -> tmpl::Value {
    if (!args.empty()) throw tmpl::ValueError("currentYear takes no arguments");
    return base::localYear(clock.now());
  };
  return funcs;
}

}  // namespace app
