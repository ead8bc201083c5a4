#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mv {

struct Site {
  std::string url;                           // base address, no trailing slash
  std::map<std::string, std::string> paths;  // page name -> path ("/" is the base itself)
};

// The product's identity, read from the compiled-in src/product.json.
struct Product {
  std::string productName;
  std::string appId;
  std::string vendor;
  std::string vendorUrl;
  std::string copyrightHolder;
  uint32_t copyrightYear = 0;
  std::string termsVersion;
  std::string supportEmail;
  Site site;
};

// Decodes a product document strictly: every field present once and of its type,
// unknown keys skipped. Answers the record or the decoder's error.
std::variant<Product, std::string> parse_product(std::string_view json_text);

// Every page of the site and the vendor's address, sorted by bytes, without duplicates.
std::vector<std::string> build_allowed_page_urls(const Product& product);

// True when `url`, cut at its first "#", equals an entry of the sorted list byte for byte.
bool is_allowed_page_url_in(const std::vector<std::string>& allowed, std::string_view url);

// The compiled-in record, parsed at first use. The build refuses a document that does
// not parse, so the failure path here is a defect, never a run-time condition.
const Product& PRODUCT();
const std::vector<std::string>& ALLOWED_PAGE_URLS();
bool is_allowed_page_url(std::string_view url);

}  // namespace mv
