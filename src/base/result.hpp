#pragma once
// The one carrier of expected failures across the libraries: a Result<T, E>
// holds either a value T or an error E; a Status<E> (Result<void, E>) holds
// nothing or an error. Each library keeps its own error type E; start-up
// errors and abandoned requests stay exceptions.
//
// A failure is returned as `return base::fail(error);`, a value as itself, a
// success of a Status as `return {};`. Reading value() of a failed result or
// error() of a successful one throws std::logic_error: a caller's mistake,
// never undefined behaviour. Results are [[nodiscard]]: a caller that does not
// care about a failure says so with `std::ignore =` and a reason.
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// An error on its way into a Result; made by fail().
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

namespace detail {
[[noreturn]] inline void misread(const char* what) { throw std::logic_error(what); }

template <class U>
inline constexpr bool kIsFailure = false;
template <class G>
inline constexpr bool kIsFailure<Failure<G>> = true;
}  // namespace detail

template <class T, class E>
class [[nodiscard]] Result {
 public:
  template <class U = T>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, Result>) &&
             (!detail::kIsFailure<std::decay_t<U>>)
  Result(U&& value) : held_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
    requires std::is_constructible_v<E, G&&>
  Result(Failure<G> failure) : held_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return held_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return checkedValue(*this); }
  const T& value() const& { return checkedValue(*this); }
  T&& value() && { return std::move(checkedValue(*this)); }
  const E& error() const {
    if (ok()) detail::misread("error() read on a result that holds a value");
    return std::get<1>(held_);
  }

  // The value, or `fallback` when this holds an error.
  template <class U>
  T valueOr(U&& fallback) const& {
    return ok() ? std::get<0>(held_) : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T valueOr(U&& fallback) && {
    return ok() ? std::move(std::get<0>(held_)) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  template <class Self>
  static auto& checkedValue(Self& self) {
    if (!self.ok()) detail::misread("value() read on a result that holds an error");
    return std::get<0>(self.held_);
  }

  std::variant<T, E> held_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class G>
    requires std::is_constructible_v<E, G&&>
  Result(Failure<G> failure) : error_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return error_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Checks, so that code generic over Result can read the value of either kind.
  void value() const {
    if (!ok()) detail::misread("value() read on a status that holds an error");
  }
  const E& error() const {
    if (ok()) detail::misread("error() read on a status that holds no error");
    return std::get<1>(error_);
  }

 private:
  std::variant<std::monostate, E> error_;
};

template <class E>
using Status = Result<void, E>;

// The outcome of `result` without its value, for callers that need only whether it worked.
template <class T, class E>
Status<E> statusOf(const Result<T, E>& result) {
  if (!result) return fail(result.error());
  return {};
}

}  // namespace base
