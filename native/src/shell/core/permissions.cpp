/*
 * Resolves a capability JSON document into a table that maps each command name to the permission
 * ids granting it. Two manifests are compiled in. The shell's modules each have a namespace, their
 * commands and a default set; the program's own named permissions cover plain command names.
 * resolve walks the capability's permission ids and grants the matching commands, and allows then
 * checks origin, window label and the command's presence.
 */
#include "shell/core/permissions.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace mv {
namespace {

// A module grants each command as "plugin:<plugin>|<command>", either under "<ns>:allow-<command
// in kebab case>" or, for its default set, under "<ns>:default".
struct Module {
  std::string_view ns;      // permission namespace ("core:window", "dialog", "" for the program)
  std::string_view plugin;  // command prefix ("window" gives "plugin:window|..."), "" for plain names
  std::vector<std::string_view> commands;
  std::vector<std::string_view> defaults;  // commands of the module's default set
};

const std::vector<Module>& modules() {
  // Built once, on first use. Where a module's defaults are shorter than its commands (window,
  // webview, app, dialog, opener), the other commands need their own allow- permission.
  static const std::vector<Module> all = {
      {"core:path", "path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"core:event", "event", {"listen", "unlisten", "emit", "emit_to"}, {"listen", "unlisten", "emit", "emit_to"}},
      {"core:window", "window",
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
        "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
        "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
        "is_always_on_top", "internal_toggle_maximize", "activity_name", "scene_identifier", "close", "destroy",
        "maximize", "minimize", "start_dragging", "toggle_maximize", "unmaximize", "set_title", "set_size",
        "set_min_size", "set_position", "set_fullscreen", "set_focus", "show", "hide", "center"},
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
        "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
        "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
        "is_always_on_top", "internal_toggle_maximize", "activity_name", "scene_identifier"}},
      {"core:webview", "webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools", "create_webview",
        "set_webview_zoom"},
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:app", "app",
       {"version", "name", "identifier", "bundle_type", "shell_version", "supports_multiple_windows",
        "register_listener", "remove_listener", "app_show", "app_hide", "default_window_icon"},
       {"version", "name", "identifier", "bundle_type", "shell_version", "supports_multiple_windows",
        "register_listener", "remove_listener"}},
      {"core:image", "image", {"new", "from_bytes", "from_path", "rgba", "size"},
       {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:resources", "resources", {"close"}, {"close"}},
      {"core:menu", "menu",
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
        "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
        "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
      {"core:tray", "tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"},
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"}},
      {"dialog", "dialog", {"message", "open", "save", "ask", "confirm"}, {"message", "save", "open"}},
      {"log", "log", {"log"}, {"log"}},
      {"opener", "opener", {"open_url", "open_path", "reveal_item_in_dir"}, {"open_url"}},
  };
  return all;
}

// The program's own manifest: four permissions over plain command names.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& app_permissions() {
  // Each id grants its commands under "__app-acl__:<id>" and is matched whole, not by namespace
  // prefix.
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> all = {
      {"allow-app-info", {"app_info", "open_external_url"}},
      {"allow-db-test-connection",
       {"db_test_connection", "local_meta", "local_workspaces_list", "local_workspaces_create",
        "local_workspaces_summary", "local_workspace_create_with_content", "local_workspace_update",
        "local_workspace_delete", "local_data_get", "local_data_save", "local_data_save_changes", "local_session_get", "local_session_save",
        "local_globals_get", "local_globals_save", "local_history_list", "local_history_append",
        "local_history_delete", "local_history_clear", "save_json_export", "save_response_file", "open_json_import",
        "reveal_path"}},
      {"allow-oauth-http", {"oauth_client_credentials"}},
      {"allow-proxy-request", {"proxy_request", "proxy_request_stream", "proxy_cancel_stream"}},
  };
  return all;
}

std::string kebab(std::string_view command) {
  std::string out(command);
  // For example, "reveal_item_in_dir" becomes "reveal-item-in-dir", which gives the id
  // "opener:allow-reveal-item-in-dir".
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::string qualified(const Module& m, std::string_view command) {
  // For example, plugin "window" and command "set_title" give "plugin:window|set_title".
  return "plugin:" + std::string(m.plugin) + "|" + std::string(command);
}

}  // namespace

PermissionTable PermissionTable::resolve(std::string_view capability_json) {
  auto cap = nlohmann::json::parse(capability_json);
  PermissionTable table;
  // "windows" is required: at throws when it is missing, and get throws when it is not a list of
  // strings.
  table.windows_ = cap.at("windows").get<std::vector<std::string>>();
  // "local" defaults to true, so a capability that omits it admits only local-origin pages.
  table.local_only_ = cap.value("local", true);

  auto grant = [&](std::string command, const std::string& permission) {
    // A command granted by several ids keeps each of them, repeats included: "core:default" and
    // "core:window:default" both add "core:window:default" to "plugin:window|minimize". allows
    // only checks that the key exists.
    table.commands_[std::move(command)].push_back(permission);
  };
  auto grant_default = [&](const Module& m) {
    // Default grants carry "<ns>:default" as their permission, for example "core:window:default".
    for (auto c : m.defaults) grant(qualified(m, c), std::string(m.ns) + ":default");
  };

  for (const auto& entry : cap.at("permissions")) {
    // An entry that is not a string throws here, failing the whole resolve.
    const auto id = entry.get<std::string>();
    // "core:default" expands to the default sets of every module whose namespace starts with
    // "core:", so dialog, log and opener are left out.
    if (id == "core:default") {
      for (const auto& m : modules()) {
        if (m.ns.starts_with("core:")) grant_default(m);
      }
      continue;
    }
    bool found = false;
    // The program's names are tried first, and a match there skips the module search below.
    for (const auto& [name, cmds] : app_permissions()) {
      if (id == name) {
        for (auto c : cmds) grant(std::string(c), "__app-acl__:" + id);
        found = true;
      }
    }
    for (const auto& m : modules()) {
      // found is already set when the program's manifest matched, which ends this loop before any
      // module is tried.
      if (found) break;
      std::string prefix = std::string(m.ns) + ":";
      // A module is tried by namespace prefix: "core:window:allow-set-title" matches
      // "core:window:" and leaves "allow-set-title".
      if (!id.starts_with(prefix)) continue;
      std::string rest = id.substr(prefix.size());
      if (rest == "default") {
        grant_default(m);
        found = true;
        break;
      }
      for (auto c : m.commands) {
        // The rest must be "allow-" plus the command in kebab case. "allow-set-title" matches
        // "set_title" and grants "plugin:window|set_title" under the full id.
        if (rest == "allow-" + kebab(c)) {
          grant(qualified(m, c), id);
          found = true;
          break;
        }
      }
    }
    // An id no manifest defines fails the whole resolve, for example "dialog:allow-foo" or
    // "core:window:deny-close".
    if (!found) throw std::runtime_error("unknown permission " + id);
  }
  return table;
}

bool PermissionTable::allows(std::string_view window_label, bool local_origin, std::string_view command) const {
  // When the capability is local-only, a page of another origin is refused before any other check;
  // with "local" false, this step passes every origin.
  if (local_only_ && !local_origin) return false;
  // The window label must equal one of the capability's labels exactly.
  if (std::find(windows_.begin(), windows_.end(), window_label) == windows_.end()) return false;
  // The command must be an exact key. The transparent std::less<> lets a string_view look it up
  // without building a std::string.
  return commands_.find(command) != commands_.end();
}

}  // namespace mv
