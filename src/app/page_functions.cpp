#include "app/page_functions.hpp"

#include "app/content_views.hpp"
#include "preorder/money.hpp"

namespace app {
namespace {

const events::MyTime& dateArgument(std::span<const tmpl::Value> args, const char* name) {
  if (args.size() != 1 || args[0].kind() != tmpl::Value::Kind::Record ||
      &args[0].recordType() != &tmpl::recordTypeOf<events::MyTime>()) {
    throw tmpl::ValueError(std::string(name) + " takes one date, such as a show's .Date");
  }
  return *static_cast<const events::MyTime*>(args[0].object());
}

std::int64_t centsArgument(std::span<const tmpl::Value> args, const char* name) {
  if (args.size() != 1 || args[0].kind() != tmpl::Value::Kind::Int) {
    throw tmpl::ValueError(std::string(name) + " takes one integer amount of cents");
  }
  return args[0].integer();
}

template <void (events::MyTime::*Append)(std::string&) const>
tmpl::Func dateWriter(const char* name) {
  return tmpl::Func::writer([name](std::span<const tmpl::Value> args, std::string& out) {
    (dateArgument(args, name).*Append)(out);
  });
}

tmpl::Func textWriter(std::string text, const char* name) {
  return tmpl::Func::writer([text = std::move(text), name](std::span<const tmpl::Value> args, std::string& out) {
    if (!args.empty()) throw tmpl::ValueError(std::string(name) + " takes no arguments");
    out += text;
  });
}

}  // namespace

std::string SiteIdentity::host() const {
  std::string_view rest = url;
  const std::size_t scheme = rest.find("://");
  if (scheme == std::string_view::npos) return "localhost";
  rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/:?#"));
  return rest.empty() ? "localhost" : std::string(rest);
}

void appendMoney(std::int64_t cents, std::string& out) { preorder::appendMoney(cents, out); }

void appendDutchMoney(std::int64_t cents, std::string& out) { preorder::appendDutchMoney(cents, out); }

std::string formatMoney(std::int64_t cents) {
  std::string text;
  appendMoney(cents, text);
  return text;
}

tmpl::FuncMap pageFunctions(const base::Clock& clock, const SiteIdentity& site) {
  tmpl::FuncMap funcs;
  funcs["formatMoney"] = tmpl::Func::writer([](std::span<const tmpl::Value> args, std::string& out) {
    appendMoney(centsArgument(args, "formatMoney"), out);
  });
  funcs["euro"] = tmpl::Func::writer([](std::span<const tmpl::Value> args, std::string& out) {
    appendDutchMoney(centsArgument(args, "euro"), out);
  });
  funcs["dutchDate"] = dateWriter<&events::MyTime::appendDutchDate>("dutchDate");
  funcs["dutchMonth"] = dateWriter<&events::MyTime::appendDutchMonth>("dutchMonth");
  funcs["isoDate"] = dateWriter<&events::MyTime::appendIsoDate>("isoDate");
  funcs["currentYear"] = tmpl::Func::writer([&clock](std::span<const tmpl::Value> args, std::string& out) {
    if (!args.empty()) throw tmpl::ValueError("currentYear takes no arguments");
    out += base::localYear(clock.now());
  });
  funcs["siteURL"] = textWriter(site.url, "siteURL");
  funcs["artistName"] = textWriter(site.artist, "artistName");
  funcs["tourTitle"] = textWriter(site.tour, "tourTitle");
  funcs["contactEmail"] = [email = site.contactEmail](std::span<const tmpl::Value> args) {
    if (!args.empty()) throw tmpl::ValueError("contactEmail takes no arguments");
    return tmpl::Value(std::string(email));
  };
  return funcs;
}

}  // namespace app
