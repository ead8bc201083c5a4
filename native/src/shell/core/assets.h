#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mv {

// One file of the web build as the executable carries it: its URL path and brotli bytes.
struct EmbeddedAsset {
  std::string_view key;  // "/index.html", "/static/js/main.abc.js"
  std::span<const uint8_t> brotli;
};

// A page and the 'sha256-…' sources of its inline scripts.
struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// What the asset table was built from; the build generates one of these.
struct AssetBundle {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::string_view> script_hashes;  // one per script asset
  std::span<const PageScriptHashes> pages;
};

struct AssetResponse {
  std::string key;  // the asset that answered
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // for HTML pages only
};

// Serves the embedded web build. Every path gets an answer: unknown paths get the start page.
class AssetTable {
 public:
  explicit AssetTable(AssetBundle bundle) : bundle_(bundle) {}

  AssetResponse serve(std::string_view url_path) const;
  const EmbeddedAsset* find(std::string_view key) const;
  // Decompressed bytes; nullopt when the stream is broken (a faulty build).
  std::optional<std::string> read(const EmbeddedAsset& asset) const;
  size_t size() const { return bundle_.assets.size(); }
  const AssetBundle& bundle() const { return bundle_; }

 private:
  AssetBundle bundle_;
};

// The page's content security policy with the given script sources added to script-src.
std::string content_security_policy(std::span<const std::string_view> page_hashes,
                                    std::span<const std::string_view> script_hashes);

std::string_view content_type_for(std::string_view path);

}  // namespace mv

namespace mv {
// The web build compiled into the executable (generated at build time).
AssetBundle embedded_assets();
}  // namespace mv
