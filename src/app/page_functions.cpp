/*
 * Builds the map of functions that templates call by name. Dates and amounts go through two
 * wrapper templates that check the argument and then let a formatter append to the page; a wrong
 * argument gives an error outcome and writes nothing. The site's fields are bound as constants
 * when the map is built, whereas the year is worked out at each call.
 */
#include "app/page_functions.hpp"

#include "app/content_views.hpp"
#include "preorder/money.hpp"

namespace app {
namespace {

using Args = std::span<const tmpl::Value>;
using Outcome = tmpl::Func::Outcome;

// The date a date function is given, or null when it is given anything else.
const events::MyTime* dateArgument(Args args) {
  // The count is tested before args[0] is touched, and the kind before its record type is asked
  // for. Types are compared by the address of their descriptor.
  if (args.size() != 1 || args[0].kind() != tmpl::Value::Kind::Record ||
      &args[0].recordType() != &tmpl::recordTypeOf<events::MyTime>()) {
    return nullptr;
  }
  // object() is untyped; the descriptor check above is what makes this cast valid.
  return static_cast<const events::MyTime*>(args[0].object());
}

// The formatter is a template argument, so the lambda captures just `name`. It keeps the pointer,
// not a copy, so the text must outlive the function, as a string literal does.
template <void (events::MyTime::*Append)(std::string&) const>
tmpl::Func dateWriter(const char* name) {
  return tmpl::Func::writer([name](Args args, std::string& out) -> Outcome {
    const events::MyTime* date = dateArgument(args);
    if (date == nullptr) return base::fail(std::string(name) + " takes one date, such as a show's .Date");
    (date->*Append)(out);
    return {};
  });
}

// A writer of an amount given as one integer of cents.
template <void (*Append)(std::int64_t, std::string&)>
tmpl::Func moneyWriter(const char* name) {
  return tmpl::Func::writer([name](Args args, std::string& out) -> Outcome {
    // Nothing is converted: a number of another kind or a text fails here, so 15 euros must arrive
    // as the integer 1500.
    if (args.size() != 1 || args[0].kind() != tmpl::Value::Kind::Int) {
      return base::fail(std::string(name) + " takes one integer amount of cents");
    }
    Append(args[0].integer(), out);
    return {};
  });
}

}  // namespace

std::string SiteIdentity::host() const {
  std::string_view rest = url;
  const std::size_t scheme = rest.find("://");
  // An address without "://" counts as having no host, even if it looks like one.
  if (scheme == std::string_view::npos) return "localhost";
  rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/:?#"));
  return rest.empty() ? "localhost" : std::string(rest);
}

tmpl::FuncMap pageFunctions(const base::Clock& clock, const SiteIdentity& site) {
  tmpl::FuncMap funcs;
  funcs["formatMoney"] = moneyWriter<preorder::appendMoney>("formatMoney");
  funcs["euro"] = moneyWriter<preorder::appendDutchMoney>("euro");
  funcs["dutchDate"] = dateWriter<&events::MyTime::appendDutchDate>("dutchDate");
  funcs["dutchMonth"] = dateWriter<&events::MyTime::appendDutchMonth>("dutchMonth");
  funcs["isoDate"] = dateWriter<&events::MyTime::appendIsoDate>("isoDate");
  // The clock is captured by reference and must outlive the map and its copies.
  funcs["currentYear"] = tmpl::Func::writer([&clock](Args args, std::string& out) -> Outcome {
    if (!args.empty()) return base::fail(std::string("currentYear takes no arguments"));
    out += base::localYear(clock.now());
    return {};
  });
  funcs["siteURL"] = tmpl::Func::constant(site.url);
  funcs["artistName"] = tmpl::Func::constant(site.artist);
  funcs["tourTitle"] = tmpl::Func::constant(site.tour);
  funcs["contactEmail"] = tmpl::Func::constant(site.contactEmail);
  return funcs;
}

}  // namespace app
