/*
 * Serializes and parses application/x-www-form-urlencoded name/value lists. Spaces become '+' and
 * other bytes go through the form encode set; parsing reverses this and repairs invalid UTF-8 in
 * each decoded part.
 */
#include "url/percent_encode.h"
#include "url/url.h"
#include "url/utf8.h"

namespace mv::url {

void form_urlencoded_byte_serialize(std::string_view bytes, std::string& out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    // "a b" becomes "a+b": each space-free run is percent-encoded, then a '+' stands in for the
    // space.
    if (i == bytes.size() || bytes[i] == ' ') {
      percent_encode(bytes.substr(start, i - start), EncodeSet::form_urlencoded, out);
      if (i < bytes.size()) out += '+';
      start = i + 1;
    }
  }
}

std::string form_urlencoded_serialize(const QueryPairs& pairs) {
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i != 0) out += '&';
    form_urlencoded_byte_serialize(pairs[i].first, out);
    out += '=';
    form_urlencoded_byte_serialize(pairs[i].second, out);
  }
  return out;
}

QueryPairs form_urlencoded_parse(std::string_view input) {
  QueryPairs pairs;
  auto decode = [](std::string_view raw) {
    // '+' turns into a space before percent-decoding, so "%2B" still yields '+'.
    std::string plus_as_space(raw);
    for (char& c : plus_as_space) {
      if (c == '+') c = ' ';
    }
    std::string bytes = percent_decode(plus_as_space);
    if (is_well_formed_utf8(bytes)) return bytes;
    std::string repaired;
    append_repaired_utf8(bytes, repaired);
    return repaired;
  };
  std::size_t start = 0;
  while (start <= input.size()) {
    auto end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view sequence = input.substr(start, end - start);
    // Empty sequences, as in "a=1&&b=2" or after a trailing '&', add no pair. "a=b=c" splits at
    // the first '=' into "a" and "b=c", and a bare "a" gets an empty value.
    if (!sequence.empty()) {
      const auto eq = sequence.find('=');
      const std::string_view name = sequence.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
      pairs.emplace_back(decode(name), decode(value));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace mv::url
