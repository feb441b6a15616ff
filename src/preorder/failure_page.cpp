/*
 * Answers a failed order request by handing the shared error template and its data to the web
 * context.
 */
#include "preorder/internal/failure_page.hpp"

#include "preorder/page_data.hpp"

namespace preorder {

void failurePage(web::Context& context, int status, Failure failure, std::string_view orderId,
                 std::string_view orderNumber) {
  context.errorPage(status, kFailureTemplate, failurePageData(failure, orderId, orderNumber));
}

}  // namespace preorder
