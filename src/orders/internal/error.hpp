#pragma once
// Why a store operation failed: "record not found", or a failure carrying
// SQLite's (or the store's) error text. Operations return a Status (nothing or
// an Error) or a Result<T> (the loaded value or an Error).
#include <string>
#include <utility>

#include "base/result.hpp"

namespace orders {

inline constexpr char kRecordNotFound[] = "record not found";

class Error {
 public:
  static Error recordNotFound() { return Error(Kind::kNotFound, kRecordNotFound); }
  static Error failure(std::string message) { return Error(Kind::kFailure, std::move(message)); }

  bool isRecordNotFound() const { return kind_ == Kind::kNotFound; }
  const std::string& message() const { return message_; }

 private:
  enum class Kind { kNotFound, kFailure };
  Error(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

using Status = base::Status<Error>;
template <class T>
using Result = base::Result<T, Error>;

// The two failures as a Status or Result returns them.
inline base::Failure<Error> notFound() { return base::fail(Error::recordNotFound()); }
inline base::Failure<Error> failure(std::string message) {
  return base::fail(Error::failure(std::move(message)));
}

}  // namespace orders
