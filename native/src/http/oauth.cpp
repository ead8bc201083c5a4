/*
 * Runs the OAuth client-credentials grant: builds a POST of the client id, secret and optional
 * scope, as a form or JSON, and sends it with the shared client or one built without certificate
 * checks. TokenObserver collects the status and a bounded body on the I/O thread, then in on_done
 * turns the outcome into exactly one RunResult for the completion: a failure text for transport
 * errors, an oversized body or a non-2xx status, else the response as JSON.
 */
#include "http/oauth.h"

#include "http/client_choice.h"
#include "http/response.h"
#include "http/utf8_chunks.h"
#include "url/url.h"
#include "util/json_read.h"
#include "util/json_write.h"
#include "util/unicode.h"

namespace mv::http {
namespace {

class TokenObserver : public Observer {
 public:
  explicit TokenObserver(Completion done) : done_(std::move(done)) {}

  // The head is always accepted, so an error status still has its body read and quoted in the
  // failure.
  bool on_head(ResponseHead& head) override {
    status_ = head.status;
    return true;
  }

  bool on_data(std::string_view piece) override {
    // The body is capped at 16 MiB; a piece that would take the total past it is not appended.
    if (body_.size() + piece.size() > MAX_TOKEN_RESPONSE_BYTES) return false;
    body_.append(piece);
    return true;
  }

  void on_done(const Outcome& outcome) override {
    using S = Outcome::Status;
    // outcome.url is the last URL requested, so after redirects the message names the final one.
    std::string for_url = " for url (" + outcome.url + ")";
    switch (outcome.status) {
      case S::Completed: break;
      case S::SendFailed:
        // A client that could not be built reports its own text, without the URL wrapper.
        if (outcome.error.detail.starts_with("builder error")) return done_(RunResult::failure(outcome.error.detail));
        return done_(RunResult::failure(
            (outcome.error.kind == SendError::Kind::Redirect ? "error following redirect" : "error sending request") +
            for_url + ": " + outcome.error.detail));
      case S::BodyFailed:
        return done_(RunResult::failure("request or response body error" + for_url + ": " + outcome.error.detail));
      case S::Stopped:
        // MAX_TOKEN_RESPONSE_BYTES >> 20 is 16, so the text reads "larger than 16 MB".
        return done_(RunResult::failure("request or response body error" + for_url + ": the response is larger than " +
                                        std::to_string(MAX_TOKEN_RESPONSE_BYTES >> 20) + " MB"));
      case S::Cancelled:
      // Cancelled and Abandoned carry no error detail, so only the URL is given.
      case S::Abandoned: return done_(RunResult::failure("error sending request" + for_url));
    }

    std::string text;
    // Invalid UTF-8 is replaced rather than failing, so any body yields text.
    append_utf8_lossy(body_, text);
    std::optional<nlohmann::json> value;
    // A byte-order mark is not JSON.
    if (!text.starts_with("\xEF\xBB\xBF")) value = parse_json(text);
    // A body that is not JSON, e.g. "ok", becomes {"raw":"ok"}.
    if (!value) value = nlohmann::json{{"raw", text}};
    std::string json = write_json(*value);
    // A status outside 200 to 299 fails even with valid JSON; the JSON is kept in the message.
    if (status_ < 200 || status_ > 299) {
      return done_(RunResult::failure("Token endpoint HTTP " + std::to_string(status_) + ": " + json));
    }
    done_(RunResult::json(std::move(json)));
  }

 private:
  Completion done_;
  unsigned status_ = 0;
  std::string body_;
};

}  // namespace

Result<std::shared_ptr<Client>> build_oauth_client(bool insecure) {
  // Keeps the shared timing: 10 s to connect, 30 s in all, 10 redirects.
  ClientOptions options = shared_client_options();
  options.verify_certificates = !insecure;
  auto built = Client::build(options);
  if (auto* err = std::get_if<std::string>(&built)) return Failure{"Failed to build OAuth HTTP client: " + *err};
  return std::get<std::shared_ptr<Client>>(std::move(built));
}

void run_oauth_client_credentials(const std::shared_ptr<Client>& shared, const OAuthClientCredentialsArgs& args,
                                  Completion done) {
  // Unicode trimming, so a URL of only whitespace counts as missing.
  std::string_view token_url = trim_unicode(args.token_url);
  if (token_url.empty()) return done(RunResult::failure("tokenUrl is required"));

  std::shared_ptr<Client> client = shared;
  // Only insecure_ssl builds a client; otherwise the caller's shared client is used as given.
  if (args.insecure_ssl.value_or(false)) {
    auto built = build_oauth_client(true);
    if (auto* f = std::get_if<Failure>(&built)) return done(RunResult::failure(f->message));
    client = std::get<std::shared_ptr<Client>>(std::move(built));
  }

  // Only "json", after trimming and lowering, selects a JSON body; an absent value or any other,
  // e.g. "xml", sends a form.
  std::string format = ascii_lower(trim_unicode(args.body_format.value_or("form")));
  // A missing or all-whitespace scope is left out of either body.
  std::string_view scope = args.scopes ? trim_unicode(*args.scopes) : std::string_view();

  Request request;
  request.method = "POST";
  request.url = std::string(token_url);
  request.body_kind = Request::Body::Bytes;
  if (format == "json") {
    nlohmann::json body = {
        {"client_id", args.client_id}, {"client_secret", args.client_secret}, {"grant_type", "client_credentials"}};
    if (!scope.empty()) body["scope"] = std::string(scope);
    request.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
    request.body = write_json(body);
  } else {
    url::QueryPairs pairs = {
        {"grant_type", "client_credentials"}, {"client_id", args.client_id}, {"client_secret", args.client_secret}};
    if (!scope.empty()) pairs.emplace_back("scope", std::string(scope));
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = url::form_urlencoded_serialize(pairs);
  }
  // done moves into the observer, whose on_done completes it; every branch there calls it once.
  client->start(std::move(request), std::make_shared<TokenObserver>(std::move(done)));
}

}  // namespace mv::http
