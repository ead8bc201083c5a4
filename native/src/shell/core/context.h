#pragma once

#include <string>
#include <vector>

#include "shell/core/assets.h"
#include "shell/core/permissions.h"

namespace mv {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Mirevox";
  double width = 1200, height = 760;
  double min_width = 720, min_height = 480;
  bool decorations = false;
  std::string url = "index.html";
};

struct PackageInfo {
  std::string name = "Mirevox";
  std::string version = "1.3.0";
  std::string description = "Mirevox \u2014 a desktop API client";
  std::string authors = "Mirevox Labs";
};

// Everything the shell needs to open the application, compiled in and assembled once.
struct AppContext {
  std::string identifier;  // application identifier, from the product document
  PackageInfo package;
  std::vector<WindowConfig> windows;
  PermissionTable permissions;
  AssetTable assets;
};

// Builds the context; throws when a compiled-in document does not resolve.
AppContext build_context(AssetBundle bundle);

}  // namespace mv
