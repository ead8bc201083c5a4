/*
 * Writes a JSON value to text for a successful answer.
 */
#include "shell/core/answer.h"

#include "util/json_write.h"

namespace mv {

Answer Answer::value(const nlohmann::json& v) { return {true, write_json(v)}; }

}  // namespace mv
