#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/client.h"

namespace mv::http {

// The response size limit when the request carries none (256 MiB).
inline constexpr uint64_t MAX_RESPONSE_BYTES = uint64_t{1} << 28;

// Response headers never passed on to the page.
inline constexpr std::string_view HOP_BY_HOP_HEADERS[] = {
    "connection", "keep-alive", "proxy-authenticate", "proxy-authorization",
    "te",         "trailers",   "transfer-encoding",  "upgrade",
};

// One response header as the page sees it: lower-case name, value as received.
struct HeaderPair {
  std::string name;
  std::string value;
};

struct ProxyResponse {
  unsigned status = 0;
  std::vector<HeaderPair> headers;
  std::string body;
  std::string body_encoding;  // "utf8" or "base64"
};

// The message of a request that failed before its response head arrived.
std::string describe_request_error(const SendError& error);

// Headers in the order of their names' first appearance, each name's values in
// arrival order; hop-by-hop headers and values with bytes other than tab and visible
// ASCII are left out.
std::vector<HeaderPair> response_headers_list(const std::vector<Header>& received);

// True when a body of this media type is streamed as base64.
bool is_binary_content_type(std::string_view content_type);
// For a media type that says nothing either way (none, or one not listed): a stream
// may look at its first bytes before it settles the encoding.
bool is_undecided_content_type(std::string_view content_type);

// "utf8" for an empty or valid UTF-8 body (moved into `body`), else its base64.
void encode_response_body(std::string&& bytes, ProxyResponse& response);

// The limit a request asked for (none or 0: MAX_RESPONSE_BYTES).
uint64_t effective_response_limit(uint64_t requested);
uint64_t saturating_add(uint64_t a, uint64_t b);
std::string response_too_large_message(uint64_t received, uint64_t limit);

void serialize_header_pair(const HeaderPair& pair, std::string& out);
void serialize_header_list(const std::vector<HeaderPair>& pairs, std::string& out);
std::string serialize_proxy_response(const ProxyResponse& response);

}  // namespace mv::http
