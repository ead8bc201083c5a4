/*
 * Builds the application context from the compiled-in documents, default package and window
 * settings, and the given asset bundle.
 */
#include "shell/core/context.h"

#include <nlohmann/json.hpp>

namespace mv {

extern const char* const kProductJson;

AppContext build_context(AssetBundle bundle) {
  // Either compiled-in document can throw out of here: malformed product JSON or a missing appId,
  // or a capability naming an unknown permission.
  AppContext ctx{
      .identifier = nlohmann::json::parse(kProductJson).at("appId").get<std::string>(),
      .package = {},
      .windows = {WindowConfig{}},
      .permissions = PermissionTable::resolve(kDefaultCapability),
      .assets = AssetTable(bundle),
  };
  return ctx;
}

}  // namespace mv
