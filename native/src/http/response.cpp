/*
 * Shapes what the client received into what the page sees. It provides messages for failed sends,
 * a filtered and grouped header list, media-type verdicts that pick a stream's encoding, and the
 * utf8-or-base64 choice for a whole body. It also does the size-limit arithmetic with its message
 * and writes the response and header JSON by hand. The header list and serializers serve both the
 * whole-body and the streamed answers.
 */
#include "http/response.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "http/utf8_chunks.h"
#include "util/base64.h"
#include "util/json_write.h"
#include "util/case_mapping.h"
#include "util/text.h"

namespace mv::http {

// Timeout drops the detail; Other falls through to the generic "Request failed:" text.
std::string describe_request_error(const SendError& error) {
  switch (error.kind) {
    case SendError::Kind::Timeout: return "Request timed out";
    case SendError::Kind::Redirect: return "Too many redirects: " + error.detail;
    case SendError::Kind::Connect: return "Connection error: " + error.detail;
    case SendError::Kind::Other: break;
  }
  return "Request failed: " + error.detail;
}

// For example, Set-Cookie: a, Date: x, set-cookie: b becomes set-cookie a, set-cookie b, date x.
// Names are lower-cased as ASCII and grouped under the first appearance.
std::vector<HeaderPair> response_headers_list(const std::vector<Header>& received) {
  // Group by name: names in order of first appearance, each with all its values.
  std::vector<std::string> names;
  std::vector<std::vector<size_t>> groups;
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < received.size(); ++i) {
    std::string lower = ascii_lower(received[i].name);
    auto [it, inserted] = index.try_emplace(lower, names.size());
    if (inserted) {
      names.push_back(std::move(lower));
      groups.emplace_back();
    }
    groups[it->second].push_back(i);
  }

  std::vector<HeaderPair> out;
  out.reserve(received.size());
  for (size_t g = 0; g < names.size(); ++g) {
    bool hop = false;
    // The hop-by-hop test applies to the whole name group, so every value under that name is
    // dropped.
    for (auto name : HOP_BY_HOP_HEADERS) hop = hop || names[g] == name;
    if (hop) continue;
    for (size_t i : groups[g]) {
      bool visible = true;
      // Each value is judged on its own: one holding a byte such as CR or any non-ASCII UTF-8 byte
      // is left out, while other values of the same name stay.
      for (unsigned char c : received[i].value) visible = visible && (c == '\t' || (c >= 0x20 && c <= 0x7e));
      if (visible) out.push_back({names[g], received[i].value});
    }
  }
  return out;
}

namespace {

// The parameters and case are removed, so "Text/HTML; charset=utf-8" gives "text/html".
std::string media_type_of(std::string_view content_type) {
  std::string lower = ascii_lower(content_type);
  auto semicolon = lower.find(';');
  if (semicolon != std::string::npos) lower.resize(semicolon);
  return std::string(text::trim(lower));
}

enum class Verdict { Text, Binary, Undecided };

// Types that are text whatever their bytes: the JSON and XML families, line-delimited
// JSON, scripts and form data (text/* and the +json and +xml suffixes aside).
constexpr std::string_view kTextTypes[] = {
    "application/xml",         "application/xml-dtd",    "application/json",
    "application/json-seq",    "application/x-ndjson",   "application/ndjson",
    "application/jsonl",       "application/x-jsonl",    "application/jsonlines",
    "application/x-jsonlines", "application/javascript", "application/x-javascript",
    "application/ecmascript",  "application/x-ecmascript", "application/x-www-form-urlencoded",
    "multipart/form-data",
};

Verdict classify_media_type(std::string_view content_type) {
  std::string t = media_type_of(content_type);
  auto ends_with = [&](std::string_view s) { return t.size() >= s.size() && t.ends_with(s); };
  if (t.empty()) return Verdict::Undecided;
  // The text tests run first, so image/svg+xml counts as text despite its image/ prefix.
  if (t == "image/svg+xml" || t.starts_with("text/") || ends_with("+json") || ends_with("+xml") ||
      std::find(std::begin(kTextTypes), std::end(kTextTypes), t) != std::end(kTextTypes)) {
    return Verdict::Text;
  }
  if (t.starts_with("image/") || t.starts_with("audio/") || t.starts_with("video/") || t == "application/pdf" ||
      t == "application/zip" || t == "application/gzip" || t == "application/octet-stream" ||
      t == "application/x-7z-compressed" || t == "application/vnd.rar" || t == "application/x-tar") {
    return Verdict::Binary;
  }
  // An unlisted type, such as a vendor application type, is left for the stream to judge by its
  // first bytes.
  return Verdict::Undecided;
}

}  // namespace

bool is_binary_content_type(std::string_view content_type) {
  return classify_media_type(content_type) == Verdict::Binary;
}

bool is_undecided_content_type(std::string_view content_type) {
  return classify_media_type(content_type) == Verdict::Undecided;
}

void encode_response_body(std::string&& bytes, ProxyResponse& response) {
  // An empty body has a valid prefix of length 0 equal to its size, so it is sent as "utf8".
  if (utf8_valid_prefix(bytes) == bytes.size()) {
    response.body = std::move(bytes);
    response.body_encoding = "utf8";
  } else {
    response.body = base64_encode(bytes);
    response.body_encoding = "base64";
  }
}

// A requested 0 means the default, so 0 gives 256 MiB, while 5000 gives exactly 5000.
uint64_t effective_response_limit(uint64_t requested) { return requested == 0 ? MAX_RESPONSE_BYTES : requested; }

uint64_t saturating_add(uint64_t a, uint64_t b) {
  // Unsigned addition wraps on overflow, and a wrapped sum is smaller than `a`; the result then
  // sticks at the maximum, so it still exceeds any limit.
  uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<uint64_t>::max() : sum;
}

std::string response_too_large_message(uint64_t received, uint64_t limit) {
  // The sizes are whole MiB by shifting, so a limit below 1 MiB reads "0 MB" and 1,500,000 bytes
  // reads "1 MB".
  return "Response is larger than the " + std::to_string(limit >> 20) + " MB limit for this request (" +
         std::to_string(received >> 20) +
         "+ MB received). The request was stopped rather than run the app out of memory. Raise or turn off the "
         "limit in the request's Settings tab.";
}

void serialize_header_pair(const HeaderPair& pair, std::string& out) {
  out += "{\"name\":";
  write_json_string(pair.name, out);
  out += ",\"value\":";
  write_json_string(pair.value, out);
  out += '}';
}

void serialize_header_list(const std::vector<HeaderPair>& pairs, std::string& out) {
  out += '[';
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ',';
    serialize_header_pair(pairs[i], out);
  }
  out += ']';
}

std::string serialize_proxy_response(const ProxyResponse& response) {
  std::string out;
  // The 256 extra bytes cover the fixed keys and a typical header list; escaping or many headers
  // simply let the string grow.
  out.reserve(response.body.size() + 256);
  out += "{\"status\":";
  out += std::to_string(response.status);
  out += ",\"headers\":";
  serialize_header_list(response.headers, out);
  out += ",\"body\":";
  write_json_string(response.body, out);
  out += ",\"bodyEncoding\":";
  write_json_string(response.body_encoding, out);
  out += '}';
  return out;
}

}  // namespace mv::http
