/*
 * Runs the app_info and open_external_url commands through the test harness against a fake desktop
 * and checks the exact answer text. FakeDesktop records the URLs it is asked to open and can be
 * set to fail, while EmptyVersionDesktop reports no webview version.
 */
#include <gtest/gtest.h>

#include <regex>

#include "commands/product.h"
#include "support/harness.h"

namespace mv {
namespace {

using test::FakeDesktop;
using test::run_command;

class EmptyVersionDesktop : public FakeDesktop {
 public:
  std::string webview_version() const override { return ""; }
};

TEST(AppInfo, AnswersNineTextsInDeclaredOrder) {
  Answer a = run_command("app_info", nlohmann::json::object(), test::make_state());
  ASSERT_TRUE(a.ok) << a.text;
  // The regex pins all nine members in order. The commit is seven hex digits or "unknown", and
  // capture 2 is the vendor, which is compared with PRODUCT().vendor.
  std::regex shape(
      R"re(^\{"productName":"Mirevox","version":"1\.3\.0","commit":"([0-9a-f]{7}|unknown)",)re"
      R"re("buildDate":"\d{4}-\d{2}-\d{2}","platform":"linux","arch":"x86_64","webview":"2\.50\.6",)re"
      R"re("vendor":"([^"]*)","termsVersion":"1\.0"\}$)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(a.text, m, shape)) << a.text;
  EXPECT_EQ(m[2].str(), PRODUCT().vendor);
}

TEST(AppInfo, UnknownWebViewVersion) {
  Answer a = run_command("app_info", {}, test::make_state(), std::make_shared<EmptyVersionDesktop>());
  // An empty webview version is reported as "unknown".
  EXPECT_NE(a.text.find(R"("webview":"unknown")"), std::string::npos) << a.text;
}

TEST(OpenExternalUrl, OpensOnlyProductPagesWithTheirFragment) {
  auto desktop = std::make_shared<FakeDesktop>();
  const std::string docs = PRODUCT().site.url + "/docs#keyboard-shortcuts";
  Answer a = run_command("open_external_url", {{"url", docs}}, test::make_state(), desktop);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");

  // The site root, other hosts, a file URL and an empty string are all refused with the same text,
  // and none of them reaches the desktop.
  for (const std::string& url : {PRODUCT().site.url + "/", std::string("https://example.com/"),
                                  std::string("file:///etc/passwd"), std::string("")}) {
    Answer refused = run_command("open_external_url", {{"url", url}}, test::make_state(), desktop);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "Refused: not a Mirevox page.");
  }
  // Only the docs URL, fragment included, was handed to the desktop.
  EXPECT_EQ(desktop->opened, std::vector<std::string>{docs});
}

TEST(OpenExternalUrl, ReportsTheDesktopFailure) {
  auto desktop = std::make_shared<FakeDesktop>();
  desktop->open_error = "No application is registered as handling this file";
  Answer a = run_command("open_external_url", {{"url", PRODUCT().vendorUrl}}, test::make_state(), desktop);
  EXPECT_FALSE(a.ok);
  // The desktop's failure text becomes the answer text unchanged.
  EXPECT_EQ(a.text, *desktop->open_error);
}

}  // namespace
}  // namespace mv
