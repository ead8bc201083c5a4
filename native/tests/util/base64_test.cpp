/*
 * Tests base64 encoding with "=" padding and the decoder. The decoder reports a fault as an
 * optional message and writes decoded bytes into a string argument.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace mv {
namespace {

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("h"), "aA==");
  EXPECT_EQ(base64_encode("hi"), "aGk=");
  EXPECT_EQ(base64_encode("hi!"), "aGkh");
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

// A row with an empty message must decode to its bytes. Otherwise the exact message is compared,
// with "(decoded)" standing in when decoding succeeds unexpectedly. Messages give the byte's
// decimal value and its offset, as with the space in "aG k=", which is 32 at offset 2. Whitespace
// and the "-" and "_" alphabet are refused. The last symbol before padding must leave its unused
// bits zero, which "aGl=" and "aB==" break.
TEST(Base64, DecoderFaults) {
  struct Case {
    std::string text;
    std::string message;  // empty: decodes
    std::string bytes;
  };
  const Case cases[] = {
      {"aGk=", "", "hi"},
      {"", "", ""},
      {"aGkh", "", "hi!"},
      {"aA==", "", "h"},
      {"aGk", "Invalid padding", ""},
      {"aG k=", "Invalid symbol 32, offset 2.", ""},
      {"!!", "Invalid symbol 33, offset 0.", ""},
      {"aGk=\n", "Invalid symbol 61, offset 3.", ""},
      {"aGk\n", "Invalid symbol 10, offset 3.", ""},
      {"aG=k", "Invalid symbol 61, offset 2.", ""},
      {"aGk==", "Invalid padding", ""},
      {"aG=", "Invalid padding", ""},
      {"a", "Invalid input length: 1", ""},
      {"aGkhY===", "Invalid input length: 5", ""},
      {"aGl=", "Invalid last symbol 108, offset 2.", ""},
      {"aB==", "Invalid last symbol 66, offset 1.", ""},
      {"=", "Invalid padding", ""},
      {"-_8=", "Invalid symbol 45, offset 0.", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    auto err = base64_decode(c.text, out);
    if (c.message.empty()) {
      EXPECT_FALSE(err) << c.text << ": " << err.value_or("");
      EXPECT_EQ(out, c.bytes) << c.text;
    } else {
      EXPECT_EQ(err.value_or("(decoded)"), c.message) << c.text;
    }
  }
}

TEST(Base64, RoundTripsRandomBytes) {
  std::mt19937 rng(7);
  // Lengths 0 to 199 cover every remainder modulo 3, so all three padding forms occur. A decode
  // that returns a message fails the round trip.
  for (int len = 0; len < 200; ++len) {
    std::string bytes(static_cast<size_t>(len), '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    std::string back;
    ASSERT_FALSE(base64_decode(base64_encode(bytes), back));
    EXPECT_EQ(back, bytes);
  }
}

}  // namespace
}  // namespace mv
