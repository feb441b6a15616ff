#pragma once
// Loads of associated records: one statement per association, the related
// table's key column IN the distinct non-zero keys of the records already
// loaded, nothing issued when there are none. Errors as in operations.hpp.
#include <vector>

#include "orders/records.hpp"
#include "orders/session.hpp"

namespace orders {

// Fills Items of each order (empty when none), then Product of those items.
Status loadItemsOf(Session& session, const std::vector<PreOrder*>& orders);

// Fills PreOrder of each payment (stays empty when not found); its Items are not loaded.
Status loadPreOrderOf(Session& session, const std::vector<MolliePayment*>& payments);

}  // namespace orders
