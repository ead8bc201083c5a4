#pragma once

#include <filesystem>

namespace mv {

// The data folder: APPDATA (when not blank) joined with "MirevoxApp"; else the XDG data
// folder; else ~/.local/share; else ".mirevox-appdata" in the working directory.
std::filesystem::path app_data_dir();

// Start-up through to the end of the event loop; ends the process.
[[noreturn]] void run(int argc, char** argv);

}  // namespace mv
