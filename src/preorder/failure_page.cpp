#include "preorder/failure_page.hpp"

#include "preorder/page_data.hpp"

namespace preorder {

void failurePage(web::Context& context, int status, std::string_view error, Failure failure,
                 std::string_view orderId) {
  context.errorPage(status, error, kFailureTemplate, failurePageData(failure, orderId));
}

}  // namespace preorder
