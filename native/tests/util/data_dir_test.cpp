/*
 * Checks app_data_dir, which chooses a data folder from an injected environment lookup and an
 * optional working directory instead of the real process state, so each row sets exactly the
 * variables it needs.
 */
#include <gtest/gtest.h>

#include <map>

#include "util/data_dir.h"

namespace mv {
namespace {

// The rows fix the order of choice. APPDATA is used as given, spaces included, unless it is empty,
// made only of spacing characters or holds a 0xFF byte. A relative XDG_DATA_HOME is skipped in
// favour of HOME's .local/share. With nothing set, a hidden folder goes in the working directory.
// Without a working directory, a relative "./" path is returned.
TEST(DataDir, FollowsAppDataThenTheXdgFoldersThenTheWorkingDirectory) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> cwd;
    std::string expected;
  } cases[] = {
      {{{"APPDATA", "/data/roaming"}, {"HOME", "/home/u"}}, "/w", "/data/roaming/MirevoxApp"},
      {{{"APPDATA", "  /data/roaming "}}, "/w", "  /data/roaming /MirevoxApp"},  // used untrimmed
      {{{"APPDATA", ""}, {"HOME", "/home/u"}}, "/w", "/home/u/.local/share/MirevoxApp"},
      {{{"APPDATA", " \t\u3000"}, {"HOME", "/home/u"}}, "/w", "/home/u/.local/share/MirevoxApp"},
      {{{"APPDATA", "/bad\xff"}, {"XDG_DATA_HOME", "/xdg"}}, "/w", "/xdg/MirevoxApp"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/w", "/home/u/.local/share/MirevoxApp"},
      {{}, "/w", "/w/.mirevox-appdata"},
      {{{"HOME", ""}}, std::nullopt, "./.mirevox-appdata"},
  };
  for (const auto& c : cases) {
    // Stands in for the environment: an absent name gives nullopt, which is distinct from a name
    // set to an empty string.
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(app_data_dir(env, c.cwd).string(), c.expected);
  }
}

}  // namespace
}  // namespace mv
