#include "commands/build_info.h"
#include "commands/commands.h"
#include "commands/product.h"
#include "shell/core/args.h"
#include "util/json_write.h"

namespace mv {
namespace {

constexpr const char* kPlatform = "linux";
#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
#error "unknown target architecture"
#endif

}  // namespace

void cmd_app_info(Call& call) {
  const Product& product = PRODUCT();
  std::string webview = call.desktop().webview_version();
  if (webview.empty()) webview = "unknown";

  // The record keeps its declared key order, so it is written by hand.
  const std::pair<const char*, std::string_view> fields[] = {
      {"productName", product.productName},
      {"version", build_info::kVersion},
      {"commit", build_info::kCommit},
      {"buildDate", build_info::kDate},
      {"platform", kPlatform},
      {"arch", kArch},
      {"webview", webview},
      {"vendor", product.vendor},
      {"termsVersion", product.termsVersion},
  };
  std::string out;
  out.reserve(256);
  out += '{';
  for (const auto& [key, value] : fields) {
    if (out.size() > 1) out += ',';
    write_json_string(key, out);
    out += ':';
    write_json_string(value, out);
  }
  out += '}';
  call.answer(Answer::raw_json(std::move(out)));
}

void cmd_open_external_url(Call& call) {
  const std::string url = Args(call).text("url");
  // The page that asks also shows response bodies from servers the user does not
  // control, so nothing but the product's own pages is ever handed to the desktop.
  if (!is_allowed_page_url(url)) {
    call.answer(Answer::error("Refused: not a Mirevox page."));
    return;
  }
  if (auto error = call.desktop().open_uri(url)) {
    call.answer(Answer::error(*error));
    return;
  }
  call.answer(Answer::null());
}

}  // namespace mv
