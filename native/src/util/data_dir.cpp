/*
 * Chooses the application data folder from the environment: APPDATA, then XDG_DATA_HOME, then
 * HOME, then the working directory. The two-argument overload takes the environment and the
 * working directory as inputs. The overload with no arguments supplies getenv and current_path for
 * them.
 */
#include "util/data_dir.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdlib>

namespace mv {

bool blank_or_invalid(std::string_view s) {
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  bool blank = true;
  while (i < n) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    // U8_NEXT gives a negative value for an ill-formed sequence, so invalid UTF-8 counts as blank.
    // An empty string also stays blank.
    if (c < 0) return true;
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) blank = false;
  }
  return blank;
}

std::filesystem::path app_data_dir(const EnvReader& env, const std::optional<std::filesystem::path>& cwd) {
  // APPDATA, unlike the fallbacks, is not checked for being absolute.
  if (auto appdata = env("APPDATA"); appdata && !blank_or_invalid(*appdata)) {
    return std::filesystem::path(*appdata) / "MirevoxApp";
  }
  // The fallbacks must be absolute: a relative one would move with the working directory.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !blank_or_invalid(*xdg) && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / "MirevoxApp";
  }
  if (auto home = env("HOME"); home && !blank_or_invalid(*home) && home->front() == '/') {
    return std::filesystem::path(*home) / ".local/share/MirevoxApp";
  }
  return (cwd ? *cwd : std::filesystem::path(".")) / ".mirevox-appdata";
}

std::filesystem::path app_data_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return app_data_dir(
      [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
      },
      ec ? std::nullopt : std::optional(cwd));
}

}  // namespace mv
