#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/call.h"

namespace mv {

// A decoding failure; its message is the whole text the page receives.
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The decoder's words for a JSON value it refused: "integer `5`", "string \"x\"",
// "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe_found(const nlohmann::json& value);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value(const nlohmann::json& found, std::string_view expected);

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);

// Reads a call's arguments by key. Every getter throws ArgError with the bridge's text.
class Args {
 public:
  explicit Args(const Call& call) : Args(call.command(), call.args(), call.channels()) {}
  Args(std::string_view command, const nlohmann::json& args, ChannelHub* channels = nullptr);

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<std::vector<std::string>> optional_texts(std::string_view key) const;
  // Any JSON value, null included; only a missing key fails.
  const nlohmann::json& value(std::string_view key) const;
  std::optional<nlohmann::json> optional_value(std::string_view key) const;
  // The object under `key`, for a record decoder; fails when the key is missing.
  const nlohmann::json& record(std::string_view key) const;
  std::shared_ptr<Channel> channel(std::string_view key) const;

  // Wraps a record decoder's reason in the bridge's text for `key`.
  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  [[noreturn]] void missing(std::string_view key) const;

  std::string command_;
  const nlohmann::json& args_;
  ChannelHub* channels_;
};

}  // namespace mv
