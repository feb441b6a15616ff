#pragma once
// The payments the stand-in provider has been asked to make, by id.
// Thread-safety: every member may be called from any thread at any time.
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace demo {

struct DemoPayment {
  std::string id;
  std::string status = "open";
  std::string amountValue;  // euros with two decimals, as the shop sent it
  std::string description;
  std::string redirectUrl;
  std::string webhookUrl;
  nlohmann::json metadata;
};

class PaymentBook {
 public:
  // Keeps `payment` under a new id ("tr_demo1", "tr_demo2", ...) and returns the kept copy.
  DemoPayment add(DemoPayment payment);
  // A copy of the payment, or nullopt for an unknown id.
  std::optional<DemoPayment> find(const std::string& id) const;
  // Sets the status and returns the changed copy, or nullopt for an unknown id.
  std::optional<DemoPayment> setStatus(const std::string& id, const std::string& status);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, DemoPayment> payments_;
  int next_ = 1;
};

}  // namespace demo
