#include <gtest/gtest.h>

#include <gio/gio.h>

#include "shell/core/argument_stash.h"
#include "shell/glib/stream.h"

namespace mv {
namespace {

TEST(ArgumentStash, ATextIsTakenOnceAndWholeByItsId) {
  ArgumentStash stash;
  std::string text = "{\"name\":\"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8C\x8D \xE5\x90\x8D\"}";
  auto a = stash.put(1, text);
  auto b = stash.put(1, "{}");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(stash.take(*a), text);
  EXPECT_EQ(stash.take(*a), std::nullopt);
  EXPECT_EQ(stash.take("1.999"), std::nullopt);
  EXPECT_EQ(stash.take(*b), "{}");
  EXPECT_EQ(stash.held(), 0u);
}

TEST(ArgumentStash, HoldsNoMoreThanItsBoundUntilTextsAreTaken) {
  ArgumentStash stash(10);
  auto a = stash.put(1, "123456");
  ASSERT_TRUE(a);
  EXPECT_EQ(stash.put(1, "12345"), std::nullopt);
  EXPECT_TRUE(stash.put(1, "1234"));
  EXPECT_EQ(stash.put(1, "1"), std::nullopt);
  stash.take(*a);
  EXPECT_TRUE(stash.put(1, "123456"));
}

TEST(ArgumentStash, ANewPageDropsTheOldPagesTextsAndRefusesItsLateOnes) {
  ArgumentStash stash(10);
  auto a = stash.put(1, "1234567890");
  ASSERT_TRUE(a);
  stash.reset(2);
  EXPECT_EQ(stash.take(*a), std::nullopt);
  EXPECT_EQ(stash.put(1, "x"), std::nullopt);  // still on its way when the page went
  auto b = stash.put(2, "1234567890");
  ASSERT_TRUE(b);
  EXPECT_NE(*a, *b);
}

TEST(ReadBounded, ReadsEveryByteUpToTheLimitAndRefusesOneMore) {
  struct Case {
    std::string bytes;
    size_t limit;
    bool read;
  } cases[] = {
      {"", 0, true},
      {"\xC3\xA9\xF0\x9F\x98\x80\xE5\x90\x8D", 9, true},
      {"\xC3\xA9\xF0\x9F\x98\x80\xE5\x90\x8D", 8, false},
      {std::string(3 << 20, 'x') + "\xC3\xA9", (3 << 20) + 2, true},
      {std::string(3 << 20, 'x'), (3 << 20) - 1, false},
  };
  for (const auto& c : cases) {
    GBytes* bytes = g_bytes_new(c.bytes.data(), c.bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto got = glib::read_bounded(stream, c.limit);
    EXPECT_EQ(got.index() == 0, c.read) << c.bytes.size() << " bytes, limit " << c.limit;
    if (c.read && got.index() == 0) {
      EXPECT_EQ(std::get<0>(got), c.bytes);
    }
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }
}

}  // namespace
}  // namespace mv
