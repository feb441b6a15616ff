#include "preorder/failure_page.hpp"

#include "tmpl/value.hpp"

namespace preorder {
namespace {

std::string_view reasonOf(Failure failure) {
  switch (failure) {
    case Failure::Payment:
      return "payment";
    case Failure::Store:
      return "store";
    case Failure::UnknownOrder:
      return "unknown";
    case Failure::StillPlacing:
      return "busy";
  }
  return "";
}

}  // namespace

void failurePage(web::Context& context, int status, std::string_view error, Failure failure,
                 std::string_view orderId) {
  tmpl::Map data;
  data.emplace("reason", tmpl::Value::borrowText(reasonOf(failure)));
  data.emplace("orderID", tmpl::Value::borrowText(orderId));
  context.errorPage(status, error, kFailureTemplate, tmpl::Value(std::move(data)));
}

}  // namespace preorder
