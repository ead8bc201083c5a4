#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace mv {

// The one JSON writer of the native side: compact, object members in ascending byte
// order, only '"', '\\' and control characters escaped, and doubles in their shortest
// round-trip form ("1.5", "1000.0", "1e21"). Non-finite doubles are written as null.
std::string write_json(const nlohmann::json& value);
void write_json(const nlohmann::json& value, std::string& out);

// Appends `text` as a JSON string literal.
void write_json_string(std::string_view text, std::string& out);

// Shortest text that reads back to the same double; integral values keep ".0",
// very large or small ones take an exponent ("1e21", "1.5e-7").
std::string format_double(double value);

}  // namespace mv
