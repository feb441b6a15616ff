/*
 * Answers a request with the shop's failure template, filled in for the given failure and order
 * id.
 */
#include "preorder/internal/failure_page.hpp"

#include "preorder/page_data.hpp"

namespace preorder {

void failurePage(web::Context& context, int status, Failure failure, std::string_view orderId) {
  context.errorPage(status, kFailureTemplate, failurePageData(failure, orderId));
}

}  // namespace preorder
