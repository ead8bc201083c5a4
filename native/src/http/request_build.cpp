/*
 * Turns the page's request record into one outgoing Request. The method is trimmed, upper-cased
 * and checked as an HTTP token; `params` are appended to the URL's query; headers are copied with
 * Host always dropped and Content-Type dropped when a multipart form supplies its own; the header
 * block is checked against the HTTP library's buffer; and only then is a body attached, according
 * to the body mode and only for methods in `method_carries_body`. Each step can stop the build
 * with a Failure whose message is the whole answer.
 */
#include "http/request_build.h"

#include <cstring>
#include <optional>
#include <string>

#include "http/bodies.h"
#include "url/url.h"
#include "util/case_mapping.h"
#include "util/text.h"

namespace mv::http {
namespace {

// An HTTP token: one or more digits, letters or listed symbols. The `c != 0` test is needed
// because `strchr` matches the terminating NUL, which would let a zero byte pass.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
    if (!ok) return false;
  }
  return true;
}

// libcurl writes the request line and every header into one buffer that must stay below
// 1 MiB, and fails the send with "Out of memory" when they do not fit. Its own lines (Host,
// Accept-Encoding, cookies, Content-Length) take a little of it.
constexpr size_t kRequestHeadMax = 1024 * 1024;
constexpr size_t kLibraryLinesRoom = 4096;

// The refusal of headers that cannot fit, naming the largest, or nothing.
std::optional<Failure> headers_too_large(const Request& request) {
  // The request line is counted as method, space, URL and " HTTP/1.1\r\n"; each header adds name,
  // ": ", value and "\r\n". For example, GET with a 20-byte URL starts at 3 + 1 + 20 + 11 = 35
  // bytes.
  size_t total = request.method.size() + 1 + request.url.size() + std::string_view(" HTTP/1.1\r\n").size();
  const Header* largest = nullptr;
  for (const Header& h : request.headers) {
    total += h.name.size() + 2 + h.value.size() + 2;
    if (!largest || h.name.size() + h.value.size() > largest->name.size() + largest->value.size()) largest = &h;
  }
  // The refusal comes only once the total plus the room kept for the library's own lines reaches 1
  // MiB. With no headers at all there is none to name, so nothing is refused, even for a very long
  // URL.
  if (total + kLibraryLinesRoom < kRequestHeadMax || !largest) return std::nullopt;
  return Failure{"Header “" + largest->name + "” is too large to send (" +
                 std::to_string(largest->name.size() + largest->value.size()) +
                 " bytes): the HTTP library takes at most 1 MB (" + std::to_string(kRequestHeadMax) +
                 " bytes) for the request line and all headers together. Nothing was sent."};
}

}  // namespace

bool method_carries_body(std::string_view m) {
  return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE" || m == "OPTIONS";
}

Result<Request> build_proxy_request(const ProxyInvokeArgs& args, std::string_view url_text) {
  Request request;
  // Trimming and upper-casing come before the token check, so " post " becomes "POST" and passes.
  request.method = to_upper_unicode(text::trim(args.method));

  // The URL is parsed only when there are params to add; without them it goes out exactly as
  // given. A parse failure returns the parser's own error text before the method is even checked.
  if (!args.params.empty()) {
    std::string error;
    auto parsed = url::parse(url_text, nullptr, &error);
    if (!parsed) return Failure{error};
    url::QueryPairs pairs;
    pairs.reserve(args.params.size());
    for (const auto& [name, value] : args.params.items()) pairs.emplace_back(name, value_text(value));
    parsed->append_query_pairs(pairs);
    request.url = parsed->href();
  } else {
    request.url = std::string(url_text);
  }

  // A missing mode counts as "json", and any mode not matched below also ends in the final JSON
  // branch.
  std::string mode = ascii_lower(text::trim(args.body_mode.value_or("json")));

  if (!is_token(request.method)) return Failure{"Unsupported HTTP method: " + request.method};

  bool carries_body = method_carries_body(request.method);
  std::vector<FormPart> form;
  // The form is built only for body-carrying methods, and a failed build ends the whole request.
  if (carries_body && mode == "multipart") {
    auto built = build_multipart_form(args.form_data);
    if (auto* f = std::get_if<Failure>(&built)) return *f;
    form = std::move(std::get<std::vector<FormPart>>(built));
  }
  // A form without parts is no body at all, so a Content-Type the user typed goes as typed.
  bool drop_content_type = mode == "multipart" && (!carries_body || !form.empty());

  // Names are compared lower-cased but sent in the page's own case, so "HOST" is dropped as well.
  for (const auto& [name, value] : args.headers.items()) {
    std::string lower = to_lower_unicode(name);
    if (lower == "host") continue;
    if (lower == "content-type" && drop_content_type) continue;
    request.headers.push_back({name, value_text(value)});
  }
  // The check runs before any body is attached, so the body's size never counts against the limit.
  if (auto refused = headers_too_large(request)) return *refused;

  // A method such as GET goes out without a body, whatever the record holds.
  if (!carries_body) return request;
  if (mode == "multipart") {
    if (!form.empty()) {
      request.body_kind = Request::Body::Form;
      request.form = std::move(form);
    }
  } else if (mode == "raw") {
    auto bytes = raw_body_bytes(args);
    if (auto* f = std::get_if<Failure>(&bytes)) return *f;
    auto& body = std::get<std::optional<std::string>>(bytes);
    // An empty or absent raw body means no body, not a zero-length one.
    if (body && !body->empty()) {
      request.body_kind = Request::Body::Bytes;
      request.body = std::move(*body);
    }
  } else if (mode == "urlencoded") {
    std::string text = build_urlencoded_body(args.url_encoded_fields);
    if (!text.empty()) {
      request.body_kind = Request::Body::Bytes;
      request.body = std::move(text);
    }
  } else if (auto text = json_body_text(args.body)) {
    request.body_kind = Request::Body::Bytes;
    request.body = std::move(*text);
  }
  return request;
}

}  // namespace mv::http
