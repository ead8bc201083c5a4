#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mv {

// An operating-system error as the program reports it: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// Replaces the content of `path` with `bytes`, or creates the file. The bytes go to a
// temporary file beside the target, reach the disk, and are renamed over it, so a
// failure part-way leaves the old file as it was. A replaced file keeps its mode.
// Answers the error text on failure.
std::optional<std::string> write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

struct FileTooLarge {};
struct FileError {
  std::string text;
};

// Reads a whole file, giving up with FileTooLarge once it holds more than `max_bytes`
// (checked on its size first, then while reading, for files that grow or have no size).
// Answers the bytes, FileTooLarge, or the error text.
std::variant<std::string, FileTooLarge, FileError> read_file_limited(const std::filesystem::path& path,
                                                                     size_t max_bytes);

}  // namespace mv
