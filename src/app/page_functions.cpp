#include "app/page_functions.hpp"

#include "preorder/money.hpp"

namespace app {

void appendMoney(std::int64_t cents, std::string& out) { preorder::appendMoney(cents, out); }

std::string formatMoney(std::int64_t cents) {
  std::string text;
  appendMoney(cents, text);
  return text;
}

tmpl::FuncMap pageFunctions(const base::Clock& clock, std::string contactEmail) {
  tmpl::FuncMap funcs;
  funcs["formatMoney"] = tmpl::Func::writer([](std::span<const tmpl::Value> args, std::string& out) {
    if (args.size() != 1 || args[0].kind() != tmpl::Value::Kind::Int) {
      throw tmpl::ValueError("formatMoney takes one integer amount of cents");
    }
    appendMoney(args[0].integer(), out);
  });
  funcs["currentYear"] = tmpl::Func::writer([&clock](std::span<const tmpl::Value> args, std::string& out) {
    if (!args.empty()) throw tmpl::ValueError("currentYear takes no arguments");
    out += base::localYear(clock.now());
  });
  funcs["contactEmail"] = [email = std::move(contactEmail)](std::span<const tmpl::Value> args) {
    if (!args.empty()) throw tmpl::ValueError("contactEmail takes no arguments");
    return tmpl::Value(std::string(email));
  };
  return funcs;
}

}  // namespace app
