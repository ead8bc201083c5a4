#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The resolved permission table: command name ("app_info", "plugin:window|minimize")
// to the permissions that grant it, for one window label and the local origin.
class PermissionTable {
 public:
  // Resolves a capability document against the shell's and the program's manifests.
  // Throws std::runtime_error for a permission no manifest defines.
  static PermissionTable resolve(std::string_view capability_json);

  // True when the call may run: the window is one the capability names, the page is
  // of our own origin, and the command is granted.
  bool allows(std::string_view window_label, bool local_origin, std::string_view command) const;

  const std::map<std::string, std::vector<std::string>, std::less<>>& commands() const { return commands_; }
  const std::vector<std::string>& windows() const { return windows_; }

  static std::string refusal(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
  }

 private:
  std::vector<std::string> windows_;
  bool local_only_ = true;
  std::map<std::string, std::vector<std::string>, std::less<>> commands_;
};

// The capability compiled into the program (native/capabilities/default.json).
extern const char* const kDefaultCapability;

}  // namespace mv
