#pragma once

#include <string>
#include <utility>
#include <variant>

namespace mv::db {

// A failure of the database layer: one message, shown to the page as it stands.
struct Error {
  std::string message;
};

// A value or an Error. Failures are values here; nothing in db/ throws on purpose.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).message; }
  Error take_error() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

using Status = Result<std::monostate>;
inline Status success() { return std::monostate{}; }

}  // namespace mv::db

// Returns the failure of a Result-valued expression from the enclosing function.
#define MV_TRY(expr)                                  \
  do {                                                \
    auto&& mv_try_result_ = (expr);                   \
    if (!mv_try_result_) return mv_try_result_.take_error(); \
  } while (0)
