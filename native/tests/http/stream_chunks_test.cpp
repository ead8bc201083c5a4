/*
 * Checks the streaming decoders: decode_stream_chunk holds an incomplete trailing UTF-8 sequence
 * in a caller-owned pending string across chunks, and flush_stream_decoder turns any leftover into
 * a replacement character. Base64Chunker emits whole three-byte groups only and pads the rest in
 * finish, while looks_binary sniffs a body. The random-split tests check that however a body is
 * cut, the joined output matches decoding it whole.
 */
#include <gtest/gtest.h>

#include <random>

#include "http/utf8_chunks.h"
#include "util/base64.h"

namespace mv::http {
namespace {

// UTF-8 bytes of U+FFFD, the replacement character.
const std::string kFffd = "\xEF\xBF\xBD";

// Splits `body` at random points and feeds the pieces through the decoder.
std::vector<std::string> decode_in_pieces(const std::string& body, std::mt19937& rng) {
  std::vector<std::string> out;
  std::string pending;
  size_t at = 0;
  while (at < body.size()) {
    // rng() % 7 can be 0, so empty pieces are fed too; at only moves on non-empty pieces, yet the
    // loop still ends.
    size_t n = std::min<size_t>(body.size() - at, rng() % 7);
    std::string text = decode_stream_chunk(pending, std::string_view(body).substr(at, n));
    // Empty outputs are not collected, so callers can require every collected chunk to be
    // non-empty.
    if (!text.empty()) out.push_back(text);
    at += n;
  }
  // The flush is the required last call, turning any incomplete tail into a replacement.
  std::string tail = flush_stream_decoder(pending);
  if (!tail.empty()) out.push_back(tail);
  return out;
}

TEST(Utf8Chunks, CutCharacterMovesToTheNextChunk) {
  std::string pending;
  EXPECT_EQ(decode_stream_chunk(pending, "ab\xC3"), "ab");
  EXPECT_EQ(pending, "\xC3");
  EXPECT_EQ(decode_stream_chunk(pending, "\xA9z"), "\xC3\xA9z");
  EXPECT_TRUE(pending.empty());
}

TEST(Utf8Chunks, PieceOfOnlyALeadByteSendsNothing) {
  std::string pending;
  EXPECT_EQ(decode_stream_chunk(pending, "\xE2"), "");
  EXPECT_EQ(decode_stream_chunk(pending, "\x82"), "");
  EXPECT_EQ(decode_stream_chunk(pending, "\xAC"), "\xE2\x82\xAC");
  EXPECT_EQ(decode_stream_chunk(pending, ""), "");
}

TEST(Utf8Chunks, BodyEndingInsideACharacterEndsWithReplacement) {
  std::string pending;
  // The second flush gives nothing because the first one cleared pending.
  EXPECT_EQ(decode_stream_chunk(pending, "x\xF0\x9F"), "x");
  EXPECT_EQ(flush_stream_decoder(pending), kFffd);
  EXPECT_EQ(flush_stream_decoder(pending), "");
}

TEST(Utf8Chunks, InvalidByteReplacesTheCutCharacterToo) {
  std::string pending;
  // Once a chunk holds an invalid byte, a cut trailing character is replaced at once instead of
  // held, so the continuation byte arriving next is replaced on its own.
  EXPECT_EQ(decode_stream_chunk(pending, "a\xFF" "b\xC3"), "a" + kFffd + "b" + kFffd);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(decode_stream_chunk(pending, "\xA9"), kFffd);
}

TEST(Utf8Chunks, MaximalSubpartsBecomeOneReplacementEach) {
  std::string out;
  // E0 80 is not a valid start (second byte too low): two replacements; F1 80 80 cut
  // by "x" is one maximal subpart.
  append_utf8_lossy("\xE0\x80" "a\xF1\x80\x80x\xED\xA0\x80", out);
  EXPECT_EQ(out, kFffd + kFffd + "a" + kFffd + "x" + kFffd + kFffd + kFffd);
}

TEST(Utf8Chunks, RandomSplitsOfValidTextJoinToTheText) {
  std::mt19937 rng(11);
  // Mixes ASCII with two-, three- and four-byte characters plus a BOM; the fixed seed makes runs
  // repeatable.
  const std::vector<std::string> alphabet = {"a", "Z", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                             "\xEF\xBB\xBF", "\x7F", "\xDF\xBF"};
  for (int round = 0; round < 500; ++round) {
    std::string body;
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) body += alphabet[rng() % alphabet.size()];
    auto chunks = decode_in_pieces(body, rng);
    std::string joined;
    for (const auto& c : chunks) {
      EXPECT_FALSE(c.empty());
      joined += c;
    }
    ASSERT_EQ(joined, body);
  }
}

TEST(Utf8Chunks, RandomBytesAlwaysGiveValidText) {
  std::mt19937 rng(5);
  for (int round = 0; round < 500; ++round) {
    std::string body(rng() % 40, '\0');
    // Bytes from 0x70 up mix ASCII with lead, continuation and invalid bytes; the joined output
    // must be valid UTF-8 throughout.
    for (char& c : body) c = static_cast<char>(0x70 + rng() % 0x90);
    std::string joined;
    for (const auto& c : decode_in_pieces(body, rng)) joined += c;
    ASSERT_EQ(utf8_valid_prefix(joined), joined.size());
  }
}

TEST(Base64Chunks, OneBytePiecesGiveAChunkEveryThirdPiece) {
  Base64Chunker b;
  std::string out;
  EXPECT_FALSE(b.push("a", out));
  EXPECT_FALSE(b.push("b", out));
  EXPECT_TRUE(b.push("c", out));
  EXPECT_EQ(out, "YWJj");
  out.clear();
  // With nothing buffered, finish reports no output.
  EXPECT_FALSE(b.finish(out));
}

TEST(Base64Chunks, FourBytesGiveAGroupThenThePaddedRest) {
  Base64Chunker b;
  std::string first, last;
  EXPECT_TRUE(b.push("abcd", first));
  // The fourth byte waits in the chunker until finish pads it.
  EXPECT_TRUE(b.finish(last));
  EXPECT_EQ(first, "YWJj");
  EXPECT_EQ(last, "ZA==");
}

TEST(Base64Chunks, RandomSplitsJoinToTheBodysBase64) {
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    std::string body(rng() % 50, '\0');
    for (char& c : body) c = static_cast<char>(rng());
    Base64Chunker b;
    std::string joined;
    std::vector<std::string> chunks;
    size_t at = 0;
    while (at < body.size()) {
      size_t n = std::min<size_t>(body.size() - at, rng() % 6);
      std::string text;
      if (b.push(std::string_view(body).substr(at, n), text)) chunks.push_back(text);
      at += n;
    }
    std::string tail;
    if (b.finish(tail)) chunks.push_back(tail);
    for (size_t i = 0; i < chunks.size(); ++i) {
      // Every chunk but the last must be free of '=', since push only emits complete groups.
      if (i + 1 < chunks.size()) {
        EXPECT_EQ(chunks[i].find('='), std::string::npos);
      }
      joined += chunks[i];
    }
    ASSERT_EQ(joined, base64_encode(body));
  }
}

TEST(SniffBody, BinaryBytesOrBrokenUtf8) {
  // CR, LF and tab count as text, and a character cut at the end is not binary; NUL, other control
  // bytes and an invalid byte mark a body as binary.
  EXPECT_FALSE(looks_binary("{\"a\":1}\r\n\t"));
  EXPECT_FALSE(looks_binary("caf\xC3"));  // a character cut off at the end
  EXPECT_TRUE(looks_binary(std::string("\0asm", 4)));
  EXPECT_TRUE(looks_binary("wOF2\x01"));
  EXPECT_TRUE(looks_binary("\x0a\x05hello\x10\x96\x01"));  // protobuf
  EXPECT_TRUE(looks_binary("ab\xFF" "cd"));
}

}  // namespace
}  // namespace mv::http
