#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mv {

// Reads an environment variable; nullopt when unset.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

// The data folder: APPDATA (when it is valid UTF-8 and not blank) joined with
// "MirevoxApp", used untrimmed; else $XDG_DATA_HOME/MirevoxApp; else
// $HOME/.local/share/MirevoxApp; else ".mirevox-appdata" in the working directory, or
// "./.mirevox-appdata" when that cannot be read.
std::filesystem::path app_data_dir(const EnvReader& env, const std::optional<std::filesystem::path>& cwd);
std::filesystem::path app_data_dir();

// True when `value` is not valid UTF-8 or holds only Unicode white space.
bool blank_or_invalid(std::string_view value);

}  // namespace mv
