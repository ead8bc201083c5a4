// Runs the shared WHATWG test files (urltestdata.json, toascii.json) against the parser.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "url/url.h"

namespace mv::url {
namespace {

// MV_TESTDATA_DIR is not defined in this file, and the WHATWG files are read from its whatwg-url
// folder.
std::string data_path(const char* name) { return std::string(MV_TESTDATA_DIR) + "/whatwg-url/" + name; }

// Only the first four characters are checked, and anything after them is ignored, so callers pass
// the rest of the text starting at a position.
bool is_hex4(std::string_view s) {
  if (s.size() < 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(s[static_cast<std::size_t>(i)]))) return false;
  }
  return true;
}

// The URL constructor takes scalar-value strings, so a lone surrogate escape in the
// test file stands for U+FFFD. The JSON reader refuses lone surrogates; rewrite them.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Reads the four hex digits after the backslash and "u". It is called only where escape_at has
  // confirmed them.
  auto unit = [&](std::size_t i) { return std::stoul(text.substr(i + 2, 4), nullptr, 16); };
  auto escape_at = [&](std::size_t i) {
    return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u' && is_hex4(std::string_view(text).substr(i + 2));
  };
  // A backslash followed by anything other than "u" is copied as a pair, so an escaped backslash
  // followed by "u" is not mistaken for an escape. A high surrogate escape followed by a low one
  // is copied whole as 12 characters. Any other surrogate escape becomes the FFFD escape. For
  // example, a lone D800 escape is rewritten, while a D800 escape followed by a DC00 escape passes
  // through.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (escape_at(i)) {
      const unsigned long u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF && escape_at(i + 6) && unit(i + 6) >= 0xDC00 && unit(i + 6) <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
      if (u >= 0xD800 && u <= 0xDFFF) {
        out += "\\uFFFD";
        i += 6;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

nlohmann::json load(const char* name) {
  // The file is read in binary mode so its bytes reach the surrogate rewrite unchanged.
  std::ifstream file(data_path(name), std::ios::binary);
  EXPECT_TRUE(file) << "missing " << data_path(name);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

// Classifies an entry by its scheme without running the parser. Leading bytes up to 0x20 are
// skipped, tabs and newlines are ignored anywhere, and scheme characters are lower-cased up to the
// ":". Any other character, or no ":", gives an empty string. For example, " HT<tab>tp:x" gives
// "http".
std::string scheme_of(std::string_view input) {
  std::string scheme;
  std::size_t i = 0;
  while (i < input.size() && static_cast<unsigned char>(input[i]) <= 0x20) ++i;
  for (; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return scheme;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return {};
}

// Parses the query as form data and writes it back, producing the normalised text the data file
// gives under searchParams. A URL with no query gives an empty string.
std::string search_params(const Url& url) {
  return form_urlencoded_serialize(form_urlencoded_parse(url.query().value_or(std::string())));
}

TEST(WhatwgUrlTestData, EveryEntryParsesAsExpected) {
  const nlohmann::json entries = load("urltestdata.json");
  int total = 0;
  int passed = 0;
  int special = 0;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    ++total;
    const std::string input = entry["input"].get<std::string>();
    const bool has_base = entry.contains("base") && entry["base"].is_string();
    const std::string base_text = has_base ? entry["base"].get<std::string>() : std::string();
    // This count feeds only the summary line.
    if (is_special_scheme(scheme_of(input)) || is_special_scheme(scheme_of(base_text))) ++special;
    SCOPED_TRACE("input <" + input + "> base <" + (has_base ? base_text : "null") + ">");

    std::optional<Url> base;
    if (has_base) base = parse(base_text);
    std::optional<Url> url;
    // When the base fails, the input is not parsed and url stays empty. Such an entry then passes
    // only if it expects failure.
    if (!has_base || base) url = parse(input, base ? &*base : nullptr);

    // A test part is recorded for each failed assertion. If the count is unchanged after the
    // checks, no new failure was recorded and the entry counts as passed.
    const auto count_before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    if (entry.value("failure", false)) {
      // The message is built only when the expectation fails, which is when url holds a value, so
      // the dereference has something to show.
      EXPECT_FALSE(url) << "parsed as " << url->href();
    } else {
      EXPECT_TRUE(has_base ? base.has_value() : true) << "base failed";
      if (!url) {
        ADD_FAILURE() << "did not parse, expected " << entry["href"].get<std::string>();
      } else {
        EXPECT_EQ(url->href(), entry["href"]);
        EXPECT_EQ(url->protocol(), entry["protocol"]);
        EXPECT_EQ(url->username(), entry["username"]);
        EXPECT_EQ(url->password(), entry["password"]);
        EXPECT_EQ(url->host_and_port(), entry["host"]);
        EXPECT_EQ(url->hostname(), entry["hostname"]);
        // The data file writes an absent port as an empty string.
        EXPECT_EQ(url->port() ? std::to_string(*url->port()) : std::string(), entry["port"]);
        EXPECT_EQ(url->pathname(), entry["pathname"]);
        EXPECT_EQ(url->search(), entry["search"]);
        EXPECT_EQ(url->hash(), entry["hash"]);
        if (entry.contains("origin")) {
          EXPECT_EQ(url->origin(), entry["origin"]);
        }
        if (entry.contains("searchParams")) {
          EXPECT_EQ(search_params(*url), entry["searchParams"]);
        }
        // The serialisation reads back to itself.
        const auto again = parse(url->href());
        EXPECT_TRUE(again && again->href() == url->href());
      }
    }
    const auto count_after = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    if (count_after == count_before) ++passed;
  }
  std::cout << "urltestdata.json: " << passed << " of " << total << " entries pass (" << special
            << " use a special scheme)\n";
  // Guards against loading a nearly empty file, which would let every check pass without testing
  // anything.
  EXPECT_GT(total, 500);
}

TEST(WhatwgUrlTestData, ToAsciiEntriesAsHostsOfHttpsUrls) {
  const nlohmann::json entries = load("toascii.json");
  int total = 0;
  int passed = 0;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    ++total;
    const std::string input = entry["input"].get<std::string>();
    SCOPED_TRACE("input <" + input + ">");
    const auto count_before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    const auto url = parse("https://" + input + "/x");
    if (entry["output"].is_null()) {
      EXPECT_FALSE(url) << "parsed as " << url->href();
    } else {
      const std::string output = entry["output"].get<std::string>();
      // ASSERT_TRUE ends the whole test on the first entry that fails to parse, not only that
      // entry.
      ASSERT_TRUE(url);
      EXPECT_EQ(url->host(), output);
      EXPECT_EQ(url->pathname(), "/x");
      EXPECT_EQ(url->href(), "https://" + output + "/x");
      EXPECT_EQ(domain_to_ascii(input, false), output);
    }
    const auto count_after = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    if (count_after == count_before) ++passed;
  }
  std::cout << "toascii.json: " << passed << " of " << total << " entries pass\n";
}

}  // namespace
}  // namespace mv::url
