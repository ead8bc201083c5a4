#pragma once

#include <string>
#include <utility>
#include <variant>

namespace mv::http {

// A failed step: its message is the whole text the caller answers.
struct Failure {
  std::string message;
};

template <class T>
using Result = std::variant<T, Failure>;

template <class T>
const Failure* failure_of(const Result<T>& r) {
  return std::get_if<Failure>(&r);
}

}  // namespace mv::http
