/*
 * Tests two pieces. ArgumentStash keeps texts under ids tied to a page number, hands each back
 * once through take, counts what it holds against a byte bound and drops a page's texts on reset.
 * glib::read_bounded reads a GInputStream into a string, or into an error held as the variant's
 * second alternative, within a limit and an optional named length.
 */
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
  // An id the stash never handed out misses the same way an already taken one does.
  EXPECT_EQ(stash.take("1.999"), std::nullopt);
  EXPECT_EQ(stash.take(*b), "{}");
  EXPECT_EQ(stash.held(), 0u);
}

TEST(ArgumentStash, HoldsNoMoreThanItsBoundUntilTextsAreTaken) {
  ArgumentStash stash(10);
  auto a = stash.put(1, "123456");
  ASSERT_TRUE(a);
  // With a bound of 10, the six held bytes plus five would make 11, so this is refused. Four more
  // make exactly 10 and fit, one more is refused, and taking the first text frees its six for
  // another six.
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
  // Ids stay distinct across a reset, so an old page's id never reaches a new page's text.
  EXPECT_NE(*a, *b);
}

TEST(ReadBounded, ReadsEveryByteUpToTheLimitOrTheNamedLengthAndNoMore) {
  const std::string text = "\xC3\xA9\xF0\x9F\x98\x80\xE5\x90\x8D";  // 9 bytes, 3 characters
  const std::string big = std::string(3 << 20, 'x') + "\xC3\xA9";
  struct Case {
    std::string bytes;
    size_t limit;
    size_t expected;
    std::optional<std::string> read;
  } cases[] = {
      {"", 0, 0, ""},
      {text, 9, 0, text},
      {text, 8, 0, std::nullopt},
      {big, big.size(), 0, big},
      {big, big.size() - 1, 0, std::nullopt},
      {big, big.size(), big.size(), big},
      {text, 100, 9, text},
      {text, 100, 10, std::nullopt},  // the stream ended short of the named length
      {text, 8, 9, std::nullopt},     // the named length is over the limit
  };
  // A named length of 0 means none was named, so the read runs to the stream's end. The big cases
  // hold 3 << 20 plus two bytes, and a limit one byte under that size fails.
  for (const auto& c : cases) {
    GBytes* bytes = g_bytes_new(c.bytes.data(), c.bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto got = glib::read_bounded(stream, c.limit, c.expected);
    SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes, limit " + std::to_string(c.limit) + ", named " +
                 std::to_string(c.expected));
    if (c.read) {
      // On an unexpected failure, the error from index 1 is printed with the assertion.
      ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
      EXPECT_EQ(std::get<0>(got), *c.read);
    } else {
      EXPECT_EQ(got.index(), 1u);
    }
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }
}

}  // namespace
}  // namespace mv
