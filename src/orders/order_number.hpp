#pragma once
// The short order number a buyer can read out on the phone: "SM-2026-0042", the
// year the order was stored and its sequence, four digits at least. The random
// order id stays the key in addresses; the number only names the order to people.
#include <string>

#include "orders/records.hpp"

namespace orders {

// Empty for an order stored before orders were numbered (Number 0).
std::string orderNumberText(const PreOrder& order);

}  // namespace orders
