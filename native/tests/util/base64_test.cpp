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

// Three bytes at a time by the alphabet, as RFC 4648 writes it.
std::string reference_encode(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

TEST(Base64, EncodingMatchesTheRfcOnRandomBytes) {
  std::mt19937 rng(13);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    std::string out = "x";
    base64_encode_append(bytes, out);
    ASSERT_EQ(out, "x" + reference_encode(bytes)) << bytes.size();
  }
}

TEST(Base64, RoundTripsRandomBytes) {
  std::mt19937 rng(7);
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
