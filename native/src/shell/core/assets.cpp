/*
 * Serves the web build that the executable embeds as brotli-compressed assets. serve maps a URL
 * path to an asset key, falling back to the start page, decompresses the asset with read, and
 * picks its content type from the key's extension. For HTML pages it also builds a content
 * security policy whose script-src lists the page's own inline-script hashes and every script
 * asset's hash.
 */
#include "shell/core/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>

#include "url/percent_encode.h"

namespace mv {
namespace {

// Only `s` is lowercased, so the suffix must already be lowercase, as every extension in the table
// below is.
bool ends_with_icase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<ptrdiff_t>(suffix.size()),
                    [](char want, char got) { return std::tolower(static_cast<unsigned char>(got)) == want; });
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".jpg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ttf", "font/ttf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
  };
  // The first extension that matches wins, case-insensitively: "/Logo.PNG" gives image/png. A key
  // with no listed extension is served as octet-stream.
  for (const auto& [ext, type] : types) {
    if (ends_with_icase(path, ext)) return type;
  }
  return "application/octet-stream";
}

std::string content_security_policy(std::span<const std::string_view> page_hashes,
                                    std::span<const std::string_view> script_hashes) {
  // Page hashes come before script hashes, both after 'self'. The directives are joined as "name
  // sources", separated by "; ".
  std::string script_src = "'self'";
  for (auto h : page_hashes) script_src.append(" ").append(h);
  for (auto h : script_hashes) script_src.append(" ").append(h);
  const std::pair<std::string_view, std::string> directives[] = {
      {"base-uri", "'self'"},
      {"connect-src", "'self' ipc:"},
      {"default-src", "'self'"},
      {"font-src", "'self' data:"},
      {"form-action", "'none'"},
      {"frame-src", "'self' data: blob:"},
      {"img-src", "'self' data: blob:"},
      {"media-src", "'self' data: blob:"},
      {"object-src", "'none'"},
      {"script-src", script_src},
      {"style-src", "'self' 'unsafe-inline'"},
  };
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out.append(name).append(" ").append(sources);
  }
  return out;
}

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  for (const auto& a : bundle_.assets) {
    if (a.key == key) return &a;
  }
  return nullptr;
}

std::optional<std::string> AssetTable::read(const EmbeddedAsset& asset) const {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  size_t avail_in = asset.brotli.size();
  const uint8_t* next_in = asset.brotli.data();
  std::array<uint8_t, 65536> buf;
  // All input is handed over at once, so NEEDS_MORE_INPUT means the stream ended early and counts
  // as failure. Output is drained in 64 KiB rounds, and each round's bytes are appended before its
  // result is checked.
  for (;;) {
    size_t avail_out = buf.size();
    uint8_t* next_out = buf.data();
    auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // error, or input ended early
  }
}

AssetResponse AssetTable::serve(std::string_view url_path) const {
  std::string_view raw = url_path;
  // The trailing slash is cut before percent-decoding and a leading slash after it, so "/" and ""
  // both become index.html.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = url::percent_decode(raw);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  const EmbeddedAsset* asset = nullptr;
  // For "docs" the keys tried are /docs, /docs.html, /docs/index.html, then /index.html, so an
  // unknown path gets the start page.
  for (const std::string& candidate : {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                       std::string("/index.html")}) {
    if ((asset = find(candidate))) break;
  }
  AssetResponse response;
  // This happens only when even /index.html is missing, and it leaves the key and body empty.
  if (!asset) {
    response.content_type = "text/plain; charset=utf-8";
    return response;
  }
  response.key = std::string(asset->key);
  // A broken brotli stream yields an empty body rather than an error.
  response.body = read(*asset).value_or(std::string());
  response.content_type = std::string(content_type_for(asset->key));
  if (ends_with_icase(asset->key, ".html")) {
    std::span<const std::string_view> page_hashes;
    // There is no break, so if several entries name the page, the last one's hashes are used. A
    // page with no entry gets no hashes of its own.
    for (const auto& p : bundle_.pages) {
      if (p.page == asset->key) page_hashes = p.hashes;
    }
    response.content_security_policy = content_security_policy(page_hashes, bundle_.script_hashes);
  }
  return response;
}

}  // namespace mv
