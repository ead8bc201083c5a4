/*
 * Parses the embedded product JSON once, on first use, into the Product that PRODUCT() returns,
 * and throws logic_error if it is invalid. The allowed page URLs are built from that Product once,
 * and every URL check runs against that list.
 */
#include "commands/product.h"

#include <stdexcept>

namespace mv {

extern const char* const kProductJson;

const Product& PRODUCT() {
  static const Product product = [] {
    auto parsed = parse_product(kProductJson);
    if (auto* error = std::get_if<std::string>(&parsed)) {
      throw std::logic_error("src/product.json is not valid Product JSON: " + *error);
    }
    return std::get<Product>(std::move(parsed));
  }();
  return product;
}

const std::vector<std::string>& ALLOWED_PAGE_URLS() {
  static const std::vector<std::string> urls = build_allowed_page_urls(PRODUCT());
  return urls;
}

bool is_allowed_page_url(std::string_view url) { return is_allowed_page_url_in(ALLOWED_PAGE_URLS(), url); }

}  // namespace mv
