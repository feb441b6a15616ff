#pragma once
// The shop's stored records. Plain values with public fields in column order;
// association fields (Product, PreOrder, Items, MolliePayments) are filled only by
// the loads that ask for them and are never written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "orders/date_time.hpp"
#include "orders/internal/error.hpp"

namespace orders {

// The common header of the records with an auto-increment key.
struct Model {
  std::uint64_t ID = 0;
  DateTime CreatedAt;
  DateTime UpdatedAt;
  std::optional<DateTime> DeletedAt;
};

struct Product : Model {
  std::string Name;
  std::string Image;
  std::string Description;
  std::int64_t Price = 0;  // one copy, in euro cents
  // Copies still for sale: each stored order takes its copies off, a released
  // one puts them back. Absent (NULL): no limit.
  std::optional<std::int64_t> Stock;
};

struct Item;
struct MolliePayment;

struct PreOrder {
  base::Uuid ID;  // nil until BeforeCreate gives it one
  DateTime CreatedAt;
  DateTime UpdatedAt;
  std::optional<DateTime> DeletedAt;
  std::string Name;
  std::string Email;
  std::vector<Item> Items;
  std::string Address;
  std::string Postcode;
  std::string City;
  std::string Status;
  std::int64_t Number = 0;    // the short order number's sequence; 0 on orders stored without one
  std::int64_t Reserved = 0;  // copies this order holds off the stock; 0 once released
  std::vector<MolliePayment> MolliePayments;

  // The insert hook: a new random order id. On failure the record is unchanged
  // and the random source's error is returned.
  orders::Status BeforeCreate();
};

struct Item : Model {
  std::uint64_t ProductID = 0;
  orders::Product Product;
  base::Uuid PreOrderID;
  orders::PreOrder PreOrder;
};

struct MolliePayment : Model {
  std::string MolliePaymentID;
  std::int64_t Amount = 0;  // euro cents, shipping included
  std::string Status;
  base::Uuid PreOrderID;
  orders::PreOrder PreOrder;
};

// A confirmation mail owed for one change of a payment to "paid": recorded in
// the transaction that stores the change, marked sent once the server took it.
struct ConfirmationMail : Model {
  std::uint64_t PaymentID = 0;     // the mollie_payments row that became paid
  std::optional<DateTime> DueAt;   // next attempt; absent once given up
  std::optional<DateTime> SentAt;  // absent until a server accepted the mail
  std::int64_t Attempts = 0;       // attempts started so far
  std::string LastError;           // why the last attempt failed; empty otherwise
  std::string Kind;                // kConfirmationKind or kShippedKind
};

// What a ConfirmationMail row owes the buyer: the order's confirmation, or word
// that it was shipped.
inline constexpr char kConfirmationKind[] = "";
inline constexpr char kShippedKind[] = "shipped";

// An order handed to the post: when (CreatedAt) and under which track-and-trace
// code (empty when none was given). One per order.
struct Shipment : Model {
  base::Uuid PreOrderID;
  std::string TrackCode;
};

}  // namespace orders
