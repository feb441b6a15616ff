#pragma once
// Outcome of a store operation: no error, "record not found", or a failure
// carrying SQLite's (or the store's) error text.
#include <string>
#include <utility>

namespace db {

inline constexpr char kRecordNotFound[] = "record not found";

class Error {
 public:
  Error() = default;  // success
  static Error recordNotFound() { return Error(Kind::kNotFound, kRecordNotFound); }
  static Error failure(std::string message) { return Error(Kind::kFailure, std::move(message)); }

  bool ok() const { return kind_ == Kind::kNone; }
  // True when the operation failed, so that `if (auto error = ...)` reads naturally.
  explicit operator bool() const { return !ok(); }
  bool isRecordNotFound() const { return kind_ == Kind::kNotFound; }
  // Empty on success.
  const std::string& message() const { return message_; }

 private:
  enum class Kind { kNone, kNotFound, kFailure };
  Error(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_ = Kind::kNone;
  std::string message_;
};

// A loaded value and the error of its load; `value` is meaningful as the
// operation documents even when `error` is set (e.g. left zero).
template <class T>
struct Result {
  T value{};
  Error error;
};

}  // namespace db
