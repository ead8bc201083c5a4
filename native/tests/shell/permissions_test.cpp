/*
 * Checks that resolving the default capability gives a table of 131 commands granted to the window
 * "main" only, and that allows() answers yes only when the window is "main", the local flag is
 * true and the command name matches exactly, case included.
 */
#include <gtest/gtest.h>

#include "shell/core/permissions.h"

namespace mv {
namespace {

// The per-command entries are compared by size only: most commands listed here hold two items and
// db_test_connection holds one.
TEST(Permissions, TheCapabilityResolvesToOneHundredThirtyOneCommands) {
  auto table = PermissionTable::resolve(kDefaultCapability);
  EXPECT_EQ(table.commands().size(), 131u);
  EXPECT_EQ(table.windows(), std::vector<std::string>{"main"});
  EXPECT_EQ(table.commands().at("plugin:dialog|message").size(), 2u);
  EXPECT_EQ(table.commands().at("plugin:event|listen").size(), 2u);
  EXPECT_EQ(table.commands().at("plugin:window|is_maximized").size(), 2u);
  EXPECT_EQ(table.commands().at("db_test_connection").size(), 1u);
}

// Each row gives window, local flag, command and expected verdict; the last two rows change one
// input at a time from an allowed case, so a refusal there can only come from the window or the
// flag.
TEST(Permissions, GrantsOnlyTheMainWindowOfOurOrigin) {
  auto table = PermissionTable::resolve(kDefaultCapability);
  struct Case {
    const char* window;
    bool local;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", true, "local_data_get", true},
      {"main", true, "local_data_save_changes", true},
      {"main", true, "db_test_connection", true},
      {"main", true, "plugin:window|start_dragging", true},
      {"main", true, "plugin:window|toggle_maximize", true},
      {"main", true, "plugin:dialog|message", true},
      {"main", true, "plugin:window|set_title", false},
      {"main", true, "plugin:window|set_size", false},
      {"main", true, "plugin:opener|open_url", false},
      {"main", true, "plugin:log|log", false},
      {"main", true, "Local_data_get", false},
      {"main", false, "local_data_get", false},
      {"other", true, "local_data_get", false},
  };
  // The streamed window and command name the failing row, since the same command appears in
  // several rows.
  for (const auto& c : cases) {
    EXPECT_EQ(table.allows(c.window, c.local, c.command), c.allowed) << c.window << " " << c.command;
  }
  // The refusal text is checked word for word, as callers may compare against it.
  EXPECT_EQ(PermissionTable::refusal("plugin:opener|open_url"), "Command plugin:opener|open_url not allowed by ACL");
}

}  // namespace
}  // namespace mv
