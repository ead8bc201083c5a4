/*
 * Checks the compiled product document returned by PRODUCT(), the sorted allow-list of page URLs
 * built from it, the match rule `is_allowed_page_url` applies, and the error reasons
 * `parse_product` returns for malformed documents. `build_allowed_page_urls` and
 * `is_allowed_page_url_in` are exercised on a hand-built Product, so the list rules are tested
 * apart from the compiled document.
 */
#include <gtest/gtest.h>

#include "commands/product.h"

namespace mv {
namespace {

TEST(Product, CompiledDocumentHoldsTheIdentity) {
  const Product& p = PRODUCT();
  EXPECT_EQ(p.productName, "Mirevox");
  EXPECT_EQ(p.copyrightYear, 2026u);
  EXPECT_EQ(p.termsVersion, "1.0");
  EXPECT_EQ(p.supportEmail, "");
  EXPECT_EQ(p.site.paths.size(), 8u);
  EXPECT_EQ(p.site.paths.at("home"), "/");
  // The same address on each call shows the document is parsed once and held, not rebuilt.
  EXPECT_EQ(&PRODUCT(), &p);  // parsed once
}

TEST(Product, AllowedPagesAreThePagesAndTheVendorSorted) {
  const Product& p = PRODUCT();
  const std::string site = p.site.url;
  // The "home" path "/" contributes the bare site URL with no trailing slash, alongside the seven
  // other pages and the vendor URL.
  std::vector<std::string> expected = {site,           site + "/compare", site + "/docs",
                                       site + "/download", site + "/features", site + "/generate",
                                       site + "/privacy",  site + "/terms",    p.vendorUrl};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ALLOWED_PAGE_URLS(), expected);
}

// Only the text before the first '#' is compared, and it must equal an allowed URL exactly.
// Queries, trailing slashes, case changes, a different scheme and surrounding spaces are all
// refused. A lone "#" leaves empty text, which is refused.
TEST(Product, AllowListComparesTheTextBeforeTheFirstHash) {
  const std::string site = PRODUCT().site.url;
  const std::string vendor = PRODUCT().vendorUrl;
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {site, true},
      {site + "/", false},
      {site + "/docs", true},
      {site + "/docs#keyboard-shortcuts", true},
      {site + "/docs#", true},
      {site + "/docs?x=1", false},
      {site + "/docs/", false},
      {site + "/DOCS", false},
      {"HTTPS" + site.substr(5), false},
      {"http" + site.substr(5), false},
      {vendor, true},
      {vendor + "/", false},
      {vendor + "/about", false},
      {"", false},
      {"#", false},
      {"#" + site, false},
      {" " + site, false},
      {site + " ", false},
      {"https://example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_page_url(c.url), c.allowed) << c.url;
}

TEST(Product, ListOrderAndDuplicatesDoNotMatter) {
  Product p;
  p.vendorUrl = "https://b.example";
  p.site.url = "https://b.example";
  p.site.paths = {{"home", "/"}, {"z", "/z"}, {"a", "/a"}};
  auto urls = build_allowed_page_urls(p);
  // The vendor URL equal to the site root appears once, and the list comes out sorted regardless
  // of the map's insertion order.
  EXPECT_EQ(urls, (std::vector<std::string>{"https://b.example", "https://b.example/a", "https://b.example/z"}));
  EXPECT_TRUE(is_allowed_page_url_in(urls, "https://b.example/z#top"));
}

TEST(Product, ParserRefusesDocumentsThatAreNotProductJson) {
  const std::string good_site = R"("site":{"url":"https://s","paths":{"home":"/"}})";
  const std::string head =
      R"({"productName":"P","appId":"a.b","vendor":"V","vendorUrl":"https://v","copyrightHolder":"V",)"
      R"("termsVersion":"1.0","supportEmail":"",)";
  auto doc = [&](const std::string& year, const std::string& site) {
    return head + R"("copyrightYear":)" + year + "," + site + "}";
  };
  // Accepted: unknown keys anywhere, the largest year, repeated page names.
  for (const std::string& text : {doc("2026", good_site), doc("4294967295", good_site),
                                  R"({"_note":"x",)" + doc("0", good_site).substr(1),
                                  doc("1", R"("site":{"url":"u","paths":{"a":"/a","a":"/b"},"extra":[{"url":1}]})")}) {
    // Unknown keys, the largest unsigned 32-bit year, and a repeated page name are all accepted.
    EXPECT_TRUE(std::holds_alternative<Product>(parse_product(text))) << text;
  }
  struct Case {
    std::string text;
    std::string error_part;
  } cases[] = {
      {doc("-1", good_site), "copyrightYear"},
      {doc("4294967296", good_site), "copyrightYear"},
      {doc("2026.0", good_site), "copyrightYear"},
      {doc("\"2026\"", good_site), "copyrightYear"},
      {head + good_site + "}", "missing field `copyrightYear`"},
      {doc("1", R"("site":{"url":"u"})"), "missing field `paths`"},
      {doc("1", R"("site":{"url":"u","paths":[]})"), "paths"},
      {doc("1", R"("site":{"url":"u","paths":{"home":1}})"), "paths.home"},
      {doc("1", R"("site":{"url":"u","url":"w","paths":{}})"), "duplicate field `url`"},
      {R"({"vendor":"W",)" + doc("1", good_site).substr(1), "duplicate field `vendor`"},
      {doc("1", good_site).substr(1), "parse"},
      {"[]", "struct Product"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_product(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    // Reasons are matched by substring, so only the named part of each message is pinned.
    EXPECT_NE(std::get<std::string>(parsed).find(c.error_part), std::string::npos) << std::get<std::string>(parsed);
  }
}

}  // namespace
}  // namespace mv
