#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "shell/glib/variant.h"

namespace mv {
namespace {

size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// What WebKit's call does with the arguments: reads them, takes no reference of its own
// and gives none back.
size_t lend_to_page_call(GVariant* args) {
  GVariant* m = g_variant_lookup_value(args, "m", G_VARIANT_TYPE_STRING);
  gsize size = 0;
  g_variant_get_string(m, &size);
  g_variant_unref(m);
  return size;
}

void deliver(uint64_t seq, const std::string& text) {
  glib::Variant args = glib::delivery_arguments(7, seq, text);
  ASSERT_EQ(lend_to_page_call(args.get()), text.size());
}

TEST(PageDelivery, ArgumentsAreFreedOnceTheCallReturns) {
  const std::string text(64 * 1024, 'x');
  // Warm up first, so allocator caches (and a sanitizer's quarantine) are full before
  // the count starts.
  for (uint64_t seq = 0; seq < 6000; ++seq) deliver(seq, text);
  size_t before = resident_bytes();
  constexpr uint64_t kMessages = 10000;
  for (uint64_t seq = 0; seq < kMessages; ++seq) deliver(seq, text);
  size_t grown = resident_bytes() > before ? resident_bytes() - before : 0;
  // Kept arguments would grow the process by all 625 MiB of their text.
  EXPECT_LT(grown, kMessages * text.size() / 10) << "resident memory grew by " << grown << " bytes";
}

TEST(PageDelivery, ArgumentsCarryChannelSequenceAndText) {
  glib::Variant args = glib::delivery_arguments(3, 41, "{\"kind\":\"end\"}");
  double c = 0, s = 0;
  const char* m = nullptr;
  ASSERT_TRUE(g_variant_lookup(args.get(), "c", "d", &c));
  ASSERT_TRUE(g_variant_lookup(args.get(), "s", "d", &s));
  ASSERT_TRUE(g_variant_lookup(args.get(), "m", "&s", &m));
  EXPECT_EQ(c, 3);
  EXPECT_EQ(s, 41);
  EXPECT_STREQ(m, "{\"kind\":\"end\"}");
  EXPECT_FALSE(g_variant_is_floating(args.get()));
}

TEST(PageDelivery, TextsNotUtf8GoWithReplacementCharacters) {
  // A GVariant string must be UTF-8: without the repair there would be no arguments at all.
  for (const std::string& text : {std::string("{\"e\":\"caf\xe9\"}"), std::string("\xff\xfe"), std::string("ok\xf0\x9f")}) {
    glib::Variant delivered = glib::delivery_arguments(1, 0, text);
    glib::Variant answered = glib::answer_arguments("k-1", text);
    for (GVariant* args : {delivered.get(), answered.get()}) {
      ASSERT_NE(args, nullptr);
      const char* m = nullptr;
      ASSERT_TRUE(g_variant_lookup(args, "m", "&s", &m));
      EXPECT_TRUE(g_utf8_validate(m, -1, nullptr));
      EXPECT_NE(std::string(m).find("\xef\xbf\xbd"), std::string::npos) << m;
    }
  }
}

TEST(PageDelivery, AnswerArgumentsCarryKeyAndText) {
  glib::Variant args = glib::answer_arguments("a1b2-7", std::string(3 << 20, 'x'));
  const char* k = nullptr;
  const char* m = nullptr;
  ASSERT_TRUE(g_variant_lookup(args.get(), "k", "&s", &k));
  ASSERT_TRUE(g_variant_lookup(args.get(), "m", "&s", &m));
  EXPECT_STREQ(k, "a1b2-7");
  EXPECT_EQ(std::strlen(m), size_t{3} << 20);
  EXPECT_FALSE(g_variant_is_floating(args.get()));
}

}  // namespace
}  // namespace mv
