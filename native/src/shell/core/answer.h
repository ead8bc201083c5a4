#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace mv {

// What one command call answers: JSON text that resolves the page's promise, or one
// message that rejects it. Values are written on the worker, never on the main thread.
struct Answer {
  bool ok = true;
  std::string text;  // JSON text when ok, else the failure message

  static Answer value(const nlohmann::json& v);
  static Answer raw_json(std::string json_text) { return {true, std::move(json_text)}; }
  static Answer null() { return {true, "null"}; }
  static Answer success() { return {true, R"({"status":"success"})"}; }
  static Answer error(std::string message) { return {false, std::move(message)}; }
};

}  // namespace mv
