#pragma once
// Creating the provider payment for a stored order.
#include "base/config.hpp"
#include "db/records.hpp"
#include "mollie/client.hpp"

namespace preorder {

// Asks the provider for an iDEAL payment of the order's items plus shipping; the
// order must have its Items and their Product loaded. Changes nothing stored.
mollie::PaymentResult createMolliePayment(const mollie::PaymentsApi& payments,
                                          const base::Config& config, const db::PreOrder& preOrder);

}  // namespace preorder
