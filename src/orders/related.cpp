/*
 * Attaches associated records to ones already in memory without a query per record. Each loader
 * collects the distinct keys, fetches the matching rows in one statement and pairs them up by
 * comparing ids, so the caller's records are touched only after the load has succeeded. Orders get
 * items that already carry their products; payments get their order.
 */
#include "orders/related.hpp"

#include <algorithm>

#include "orders/operations.hpp"
#include "orders/tables.hpp"

namespace orders {
namespace {

constexpr std::string_view kKey = "id";
constexpr std::string_view kOrderReference = "pre_order_id";

// Distinct non-zero keys in the order first met.
template <class Records, class KeyOf>
Values distinctKeys(const Records& records, KeyOf keyOf) {
  Values keys;
  for (const auto* record : records) {
    Value key = toValue(keyOf(*record));
    // Keys 7, 0, 7, 3 come out as 7, 3: the zero key stands for "no association" and a repeat
    // would only lengthen the IN list.
    if (isZeroKey(key) || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
  }
  return keys;
}

Status loadProductsOf(Session& session, std::vector<Item>& items) {
  std::vector<Item*> pointers;
  for (Item& item : items) pointers.push_back(&item);
  Values keys = distinctKeys(pointers, [](const Item& item) { return item.ProductID; });
  std::vector<Product> products;
  if (Status loaded = loadKeyIn(session, productsTable(), kKey, keys, products); !loaded) return loaded;
  for (Item& item : items) {
    auto match = std::find_if(products.begin(), products.end(),
                              [&](const Product& p) { return p.ID == item.ProductID; });
    if (match != products.end()) item.Product = *match;
  }
  return {};
}

}  // namespace

Status loadItemsOf(Session& session, const std::vector<PreOrder*>& orders) {
  Values keys = distinctKeys(orders, [](const PreOrder& order) { return order.ID; });
  if (keys.empty()) return {};
  std::vector<Item> items;
  if (Status loaded = loadKeyIn(session, itemsTable(), kOrderReference, keys, items); !loaded) return loaded;
  // Products go into the local items before these are copied into the orders; afterwards the
  // copies would miss them.
  if (Status loaded = loadProductsOf(session, items); !loaded) return loaded;
  for (PreOrder* order : orders) {
    // Clearing first makes a repeated load replace the items instead of adding them a second time.
    order->Items.clear();
    for (const Item& item : items) {
      if (item.PreOrderID == order->ID) order->Items.push_back(item);
    }
  }
  return {};
}

Status loadPreOrderOf(Session& session, const std::vector<MolliePayment*>& payments) {
  Values keys = distinctKeys(payments, [](const MolliePayment& p) { return p.PreOrderID; });
  std::vector<PreOrder> orders;
  if (Status loaded = loadKeyIn(session, preOrdersTable(), kKey, keys, orders); !loaded) return loaded;
  for (MolliePayment* payment : payments) {
    auto match = std::find_if(orders.begin(), orders.end(),
                              [&](const PreOrder& o) { return o.ID == payment->PreOrderID; });
    if (match != orders.end()) payment->PreOrder = *match;
  }
  return {};
}

}  // namespace orders
