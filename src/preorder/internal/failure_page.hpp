#pragma once
// The shop's error answers with a page: "preorder_error.html", so that a buyer
// whose order failed reads what happened and how to go on instead of a bare
// status. Without a usable template the answer stays the bare status.
#include <string_view>

#include "web/context.hpp"

namespace preorder {

inline constexpr char kFailureTemplate[] = "preorder_error.html";

// What went wrong, given to the template as "reason" so that it can explain.
enum class Failure {
  Payment,       // "payment": the order is stored, its payment could not be started
  Store,         // "store": the order could not be stored or read
  UnknownOrder,  // "unknown": no order with the address's id
  StillPlacing,  // "busy": the same summary was sent again while its order is being placed
  Closed,        // "closed": the product on sale could not be read
  SoldOut,       // "soldout": the order's copies were released and none are left to take again
};

// The error answer `status` with the page as body. With an order id the page
// offers to try the payment again; without, the order form. `orderNumber` is
// the short number shown to the buyer (may be empty).
void failurePage(web::Context& context, int status, Failure failure, std::string_view orderId = {},
                 std::string_view orderNumber = {});

}  // namespace preorder
