/*
 * Builds an AssetTable over Brotli-compressed fixtures and checks it. Paths are resolved to asset
 * keys through fallbacks, bodies come back decompressed, content types come from file names, and
 * only pages carry a Content-Security-Policy. That policy is assembled from the page's own inline
 * hashes and the bundle-wide script hashes.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/core/assets.h"

namespace mv {
namespace {

std::vector<uint8_t> pack(std::string_view text) {
  // The worst-case compressed size sizes the buffer. `size` is in-out: it goes in as the capacity
  // and comes back as the real length, hence the resize.
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<uint8_t> out(size);
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

struct Fixture {
  std::vector<uint8_t> index = pack("<html>start</html>");
  std::vector<uint8_t> script = pack("console.log(1)");
  std::vector<uint8_t> docs = pack("<html>docs</html>");
  // Three bytes that are not a Brotli stream, so reading this asset fails at the end of the first
  // test.
  std::vector<uint8_t> broken = {1, 2, 3};
  // Members are built in declaration order, so every vector and hash array exists before the
  // assets and the table that point at them.
  EmbeddedAsset assets[4] = {{"/index.html", index},
                             {"/static/js/main.abc.js", script},
                             {"/docs/index.html", docs},
                             {"/broken.txt", broken}};
  std::string_view script_hashes[1] = {"'sha256-SCRIPT'"};
  std::string_view page_hashes[1] = {"'sha256-INLINE'"};
  PageScriptHashes pages[1] = {{"/index.html", page_hashes}};
  AssetTable table{AssetBundle{assets, script_hashes, pages}};
};

TEST(Assets, EveryPathIsAnsweredWithTheFallbacks) {
  Fixture f;
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/static/js/main.abc.js", "/static/js/main.abc.js"},
      {"/static/js/main.abc.js/", "/static/js/main.abc.js"},
      {"/static/js/main%2Eabc.js", "/static/js/main.abc.js"},
      {"/docs", "/docs/index.html"},
      {"/index", "/index.html"},
      {"/workspaces/ws-1/requests", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
  };
  // From the cases: a trailing slash is dropped, a percent escape is decoded, a directory gets
  // index.html, a bare name gets .html, and any unknown or traversing path falls back to
  // /index.html.
  for (const auto& c : cases) EXPECT_EQ(f.table.serve(c.path).key, c.key) << c.path;
  auto script = f.table.serve("/static/js/main.abc.js");
  EXPECT_EQ(script.body, "console.log(1)");
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  // Script assets carry no policy; only pages do.
  EXPECT_FALSE(script.content_security_policy);
  EXPECT_FALSE(f.table.read(f.assets[3]));
}

TEST(Assets, PagesCarryThePolicyWithTheirInlineAndScriptHashes) {
  Fixture f;
  auto page = f.table.serve("/");
  EXPECT_EQ(page.body, "<html>start</html>");
  ASSERT_TRUE(page.content_security_policy);
  const std::string& csp = *page.content_security_policy;
  // The page's inline hashes come before the shared script hashes, right after 'self'.
  EXPECT_NE(csp.find("script-src 'self' 'sha256-INLINE' 'sha256-SCRIPT';"), std::string::npos) << csp;
  for (const char* directive : {"default-src 'self'", "object-src 'none'", "form-action 'none'", "base-uri 'self'",
                                "img-src 'self' data: blob:", "frame-src 'self' data: blob:",
                                "style-src 'self' 'unsafe-inline'", "connect-src 'self' ipc:"}) {
    EXPECT_NE(csp.find(directive), std::string::npos) << directive;
  }
  // A page with no inline scripts still lists the script assets.
  auto docs = f.table.serve("/docs/");
  // /docs/index.html has no PageScriptHashes entry, yet its script-src still lists every script
  // hash.
  EXPECT_NE(docs.content_security_policy->find("script-src 'self' 'sha256-SCRIPT'"), std::string::npos);
}

TEST(Assets, ContentTypesFollowTheName) {
  // Extensions match case-insensitively; a name without an extension falls back to
  // application/octet-stream.
  EXPECT_EQ(content_type_for("/a.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/x/codicon.ttf"), "font/ttf");
  EXPECT_EQ(content_type_for("/main.js.map"), "application/json");
  EXPECT_EQ(content_type_for("/LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace mv
