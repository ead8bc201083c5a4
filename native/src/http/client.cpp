#include "http/client.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "http/curl_handles.h"
#include "http/env_proxy.h"
#include "http/io_loop.h"
#include "http/tls_store.h"
#include "url/url.h"
#include "util/case_mapping.h"

namespace mv::http {
namespace {

using Clock = std::chrono::steady_clock;

// The body of a redirect response is read and dropped so the connection can be reused,
// up to this much; past it the connection is closed instead.
constexpr size_t kRedirectBodyLimit = 64 * 1024;
constexpr long kReceiveBufferSize = 128 * 1024;
constexpr char kAcceptEncoding[] = "gzip,deflate,br";

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view v) {
  for (unsigned char c : v) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (ascii_iequals(h.name, name)) return true;
  }
  return false;
}

void remove_headers(std::vector<Header>& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const Header& h) {
    for (auto n : names) {
      if (ascii_iequals(h.name, n)) return true;
    }
    return false;
  });
}

SendError::Kind classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return SendError::Kind::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PROXY:
      return SendError::Kind::Connect;
    default:
      return SendError::Kind::Other;
  }
}

// Hands every verifying TLS context the process's one CA store.
CURLcode use_shared_ca_store(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

bool is_redirect_status(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<uint64_t> parse_length(std::string_view v) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

}  // namespace

namespace detail {

struct ClientCore : MultiOwner, std::enable_shared_from_this<ClientCore> {
  ClientOptions options;
  ProxyConfig proxy;
  std::shared_ptr<IoLoop> loop;
  CurlMulti multi;
  CurlShare share;
  // Loop thread only: the transfers in the multi handle, by easy handle.
  std::unordered_map<CURL*, std::shared_ptr<TransferState>> active;
  // Loop thread only: whether connections may be idle in the pool (libcurl looks at them
  // only when a transfer starts), and since when no transfer ran.
  bool pooled = false;
  std::optional<Clock::time_point> idle_since;
  // Loop thread only: easy handles of finished transfers, reset to libcurl's defaults,
  // for the next ones. A new handle costs its allocation and set-up on every request.
  std::vector<CurlEasy> spare;

  CurlEasy take_easy();
  void give_back(CurlEasy easy);

  ~ClientCore() override;
  void on_transfer_done(CURL* easy, CURLcode result) override;
  void on_tick() override;
  bool busy() const override { return !active.empty() || pooled; }
  void close_idle_connections();
};

// The pool's bounds: a burst of requests must not leave thousands of sockets behind,
// nor open more at once than the process may.
bool configure_multi(CURLM* multi, const ClientOptions& options) {
  return multi && curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, options.max_connections) == CURLM_OK &&
         curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, options.idle_connections) == CURLM_OK;
}

struct TransferState : std::enable_shared_from_this<TransferState> {
  enum class Phase { Head, Body, Redirect, Done };

  std::shared_ptr<ClientCore> core;
  std::shared_ptr<Observer> observer;
  std::string method;
  std::vector<Header> headers;
  Request::Body body_kind = Request::Body::None;
  std::string body;
  std::vector<FormPart> form;
  std::optional<url::Url> url;
  std::string url_text;
  uint64_t visited = 1;
  std::optional<Clock::time_point> deadline;

  // The current hop.
  CurlEasy easy;
  CurlSlist header_list;
  CurlMime mime;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  Phase phase = Phase::Head;
  unsigned status = 0;
  std::vector<Header> hop_headers;
  std::optional<url::Url> next_url;
  size_t discarded = 0;
  bool paused = false;
  // Why a callback stopped the hop, read when libcurl reports it done.
  std::optional<Outcome::Status> stop_reason;
  SendError stop_error;

  void start_hop();
  // Once the handle has left the multi handle.
  void release_easy() {
    // A handle that carried a form body is not kept: its parts were made for it.
    if (mime) {
      easy.reset();
      mime.reset();
    } else {
      core->give_back(std::move(easy));
    }
  }
  void resume();
  void hop_done(CURLcode result);
  void abort(Outcome::Status reason);
  void finish(Outcome outcome);
  void fail(SendError::Kind kind, std::string detail) {
    Outcome o;
    o.status = phase == Phase::Body ? Outcome::Status::BodyFailed : Outcome::Status::SendFailed;
    o.error = {kind, std::move(detail)};
    finish(std::move(o));
  }

  size_t on_header_line(std::string_view line);
  bool on_head_complete();
  size_t on_body(const char* data, size_t n);

  static size_t header_cb(char* data, size_t size, size_t n, void* ud) {
    return static_cast<TransferState*>(ud)->on_header_line(std::string_view(data, size * n));
  }
  static size_t write_cb(char* data, size_t size, size_t n, void* ud) {
    return static_cast<TransferState*>(ud)->on_body(data, size * n);
  }
};

ClientCore::~ClientCore() {
  // A spare handle still names the share, so it goes first; no transfer of this client
  // is left to touch the share meanwhile.
  spare.clear();
  // libcurl reports the pool's sockets going away to the loop, so the handles are
  // cleaned up there.
  loop->post([loop = loop, m = multi.release(), s = share.release()] {
    CurlMulti owned_multi(m);
    CurlShare owned_share(s);
    owned_multi.reset();
    loop->detach(m);
  });
}

constexpr size_t kSpareHandles = 4;

CurlEasy ClientCore::take_easy() {
  if (spare.empty()) return CurlEasy(curl_easy_init());
  CurlEasy easy = std::move(spare.back());
  spare.pop_back();
  return easy;
}

// Reset at once, so a kept handle points at nothing of the transfer that used it (its
// header list, error buffer, callbacks' data) and carries none of its settings. A
// handle of a client with a cookie store is not kept: libcurl's reset drops, without
// freeing, the cookie file list that the store's option made (and such a client
// serves one request).
void ClientCore::give_back(CurlEasy easy) {
  if (!easy || options.cookie_store || spare.size() >= kSpareHandles) return;
  curl_easy_reset(easy.get());
  spare.push_back(std::move(easy));
}

void ClientCore::on_transfer_done(CURL* easy, CURLcode result) {
  auto it = active.find(easy);
  if (it == active.end()) return;
  auto state = it->second;
  state->hop_done(result);
}

void ClientCore::on_tick() {
  std::vector<std::shared_ptr<TransferState>> gone;
  for (auto& [easy, state] : active) {
    if (state->observer->abandoned()) gone.push_back(state);
  }
  for (auto& state : gone) state->abort(Outcome::Status::Abandoned);
  if (!active.empty()) {
    idle_since.reset();
  } else if (!idle_since) {
    idle_since = Clock::now();
  } else if (Clock::now() - *idle_since >= options.idle_connection_life) {
    close_idle_connections();
  }
}

// With no transfer running, the pool holds nothing but idle connections, some perhaps
// closed by their servers long ago: a fresh multi handle lets go of them all. The share
// handle stays, and with it the TLS sessions that make reconnecting cheap.
void ClientCore::close_idle_connections() {
  pooled = false;
  idle_since.reset();
  spare.clear();
  CurlMulti fresh(curl_multi_init());
  if (!configure_multi(fresh.get(), options)) return;
  CurlMulti old = std::move(multi);
  multi = std::move(fresh);
  loop->attach(multi.get(), weak_from_this());
  CURLM* gone = old.get();
  old.reset();
  loop->detach(gone);
}

void TransferState::start_hop() {
  phase = Phase::Head;
  status = 0;
  hop_headers.clear();
  next_url.reset();
  discarded = 0;
  stop_reason.reset();
  error_buffer[0] = '\0';
  url_text = url->href();

  long timeout_ms = 0;
  if (deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0) return fail(SendError::Kind::Timeout, "operation timed out");
    timeout_ms = static_cast<long>(left);
  }

  easy = core->take_easy();
  header_list = CurlSlist();
  mime.reset();
  if (!easy) return fail(SendError::Kind::Other, "out of memory");
  CURL* h = easy.get();
  const ClientOptions& opt = core->options;

  std::string target = url->href(true);
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SHARE, core->share.get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opt.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, kAcceptEncoding);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, opt.verify_certificates ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, opt.verify_certificates ? 2L : 0L);
  // Waits here only for a request made while the store is still being read at start.
  if (X509_STORE* ca_store = opt.verify_certificates ? system_ca_store() : nullptr) {
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &use_shared_ca_store);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, ca_store);
  }
  if (opt.cookie_store) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  std::string proxy = core->proxy.for_scheme(url->scheme());
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, core->proxy.no_proxy.c_str());
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN,
                   static_cast<long>(std::max<int64_t>(1, std::chrono::ceil<std::chrono::seconds>(
                                                              opt.idle_connection_life).count())));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &TransferState::header_cb);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TransferState::write_cb);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);

  // Method and body. A request without a body still announces "Content-Length: 0" for
  // the methods whose body has a meaning, as HTTP clients commonly do.
  bool no_length = method == "GET" || method == "HEAD" || method == "DELETE" || method == "CONNECT" || method == "TRACE";
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && body_kind == Request::Body::None) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body_kind == Request::Body::Form) {
      mime.reset(curl_mime_init(h));
      if (!mime) return fail(SendError::Kind::Other, "out of memory");
      for (const auto& part : form) {
        curl_mimepart* p = curl_mime_addpart(mime.get());
        if (!p) return fail(SendError::Kind::Other, "out of memory");
        curl_mime_name(p, part.name.c_str());
        curl_mime_data(p, part.data.data(), part.data.size());
        if (part.is_file) {
          curl_mime_filename(p, part.file_name.c_str());
          if (!part.content_type.empty()) curl_mime_type(p, part.content_type.c_str());
        }
      }
      curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    } else if (body_kind == Request::Body::Bytes || !no_length) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    }
  }

  // Headers go out as given; libcurl adds no Content-Type and no Expect of its own.
  std::string line;
  for (const auto& hd : headers) {
    line = hd.name;
    if (hd.value.empty()) {
      line += ';';  // libcurl's form for a header with an empty value
    } else {
      line += ": ";
      line += hd.value;
    }
    if (!header_list.append(line.c_str())) return fail(SendError::Kind::Other, "out of memory");
  }
  if (!has_header(headers, "Expect")) header_list.append("Expect:");
  if (body_kind != Request::Body::Form && !has_header(headers, "Content-Type")) header_list.append("Content-Type:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

  if (curl_multi_add_handle(core->multi.get(), h) != CURLM_OK) {
    return fail(SendError::Kind::Other, "cannot start the transfer");
  }
  core->active[h] = shared_from_this();
  core->pooled = true;
}

size_t TransferState::on_header_line(std::string_view line) {
  if (phase == Phase::Body || phase == Phase::Redirect) return line.size();  // trailers
  if (line.starts_with("HTTP/")) {
    status = 0;
    hop_headers.clear();
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos && sp + 4 <= line.size()) {
      std::from_chars(line.data() + sp + 1, line.data() + sp + 4, status);
    }
    return line.size();
  }
  std::string_view content = trim_ows(line);
  if (content.empty() && (line == "\r\n" || line == "\n")) {
    if (status >= 100 && status < 200 && status != 101) return line.size();  // interim response
    return on_head_complete() ? line.size() : 0;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !hop_headers.empty()) {
    auto& last = hop_headers.back().value;
    if (!last.empty() && !content.empty()) last += ' ';
    last.append(content);
    return line.size();
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return line.size();
  hop_headers.push_back({std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
  return line.size();
}

bool TransferState::on_head_complete() {
  const ClientOptions& opt = core->options;
  if (opt.follow_redirects && is_redirect_status(status)) {
    const Header* location = nullptr;
    for (const auto& h : hop_headers) {
      if (ascii_iequals(h.name, "location")) {
        location = &h;
        break;
      }
    }
    std::optional<url::Url> target;
    if (location) target = url::parse(location->value, &*url);
    if (target) {
      // A Location that does not resolve leaves the redirect itself as the answer.
      if (visited > opt.max_redirects) {
        stop_reason = Outcome::Status::SendFailed;
        stop_error = {SendError::Kind::Redirect, "Maximum (" + std::to_string(opt.max_redirects) +
                                                     ") redirects followed"};
        return false;
      }
      if (target->scheme() != "http" && target->scheme() != "https") {
        stop_reason = Outcome::Status::SendFailed;
        stop_error = {SendError::Kind::Redirect, "redirect to a URL scheme that is not allowed: " + target->scheme()};
        return false;
      }
      next_url = std::move(target);
      phase = Phase::Redirect;
      return true;
    }
  }

  ResponseHead head;
  head.status = status;
  bool bodiless = method == "HEAD" || status == 204 || status == 304;
  bool encoded = false;
  std::optional<uint64_t> length;
  bool length_conflict = false;
  for (const auto& h : hop_headers) {
    if (ascii_iequals(h.name, "content-encoding") && !ascii_iequals(h.value, "identity")) encoded = true;
    if (ascii_iequals(h.name, "content-length")) {
      auto n = parse_length(h.value);
      if (!n || (length && *length != *n)) length_conflict = true;
      length = n;
    }
  }
  if (bodiless) {
    head.content_length = 0;
  } else if (!encoded && !length_conflict && length) {
    head.content_length = length;
  }
  head.headers = std::move(hop_headers);
  hop_headers.clear();
  phase = Phase::Body;
  if (!observer->on_head(head)) {
    stop_reason = Outcome::Status::Stopped;
    return false;
  }
  return true;
}

size_t TransferState::on_body(const char* data, size_t n) {
  if (phase == Phase::Redirect) {
    discarded += n;
    return discarded > kRedirectBodyLimit ? 0 : n;
  }
  if (phase != Phase::Body) return n;
  if (n == 0) return 0;
  switch (observer->on_data(std::string_view(data, n))) {
    case Flow::Continue: return n;
    case Flow::Stop: stop_reason = Outcome::Status::Stopped; return 0;
    case Flow::Pause: break;
  }
  // libcurl keeps the piece and hands it over again once the transfer resumes.
  paused = true;
  observer->on_paused([weak = weak_from_this(), loop = core->loop] {
    loop->post([weak] {
      if (auto self = weak.lock()) self->resume();
    });
  });
  return CURL_WRITEFUNC_PAUSE;
}

void TransferState::resume() {
  if (!paused || phase != Phase::Body || !easy) return;
  paused = false;
  curl_easy_pause(easy.get(), CURLPAUSE_CONT);
}

void TransferState::hop_done(CURLcode result) {
  curl_multi_remove_handle(core->multi.get(), easy.get());
  auto self = shared_from_this();
  core->active.erase(easy.get());
  release_easy();

  if (stop_reason == Outcome::Status::SendFailed) return fail(stop_error.kind, stop_error.detail);
  if (stop_reason) {
    Outcome o;
    o.status = *stop_reason;
    return finish(std::move(o));
  }
  if (phase == Phase::Redirect) {
    // The hop's own failure while its body was dropped does not matter, but its
    // deadline does: start_hop checks it.
    ++visited;
    if (status == 301 || status == 302 || status == 303) {
      if (method != "GET" && method != "HEAD") {
        method = "GET";
        body_kind = Request::Body::None;
        body.clear();
        form.clear();
        remove_headers(headers, {"content-type", "content-length", "content-encoding", "transfer-encoding"});
      }
    }
    if (!next_url->same_origin(*url)) {
      remove_headers(headers, {"authorization", "cookie", "cookie2", "proxy-authorization", "www-authenticate"});
    }
    url = std::move(next_url);
    return start_hop();
  }
  if (result == CURLE_OK) {
    Outcome o;
    o.status = Outcome::Status::Completed;
    return finish(std::move(o));
  }
  std::string detail = error_buffer[0] ? std::string(error_buffer.data()) : curl_easy_strerror(result);
  fail(classify(result), std::move(detail));
}

void TransferState::abort(Outcome::Status reason) {
  if (phase == Phase::Done) return;
  auto self = shared_from_this();
  if (easy) {
    curl_multi_remove_handle(core->multi.get(), easy.get());
    core->active.erase(easy.get());
    release_easy();
  }
  Outcome o;
  o.status = reason;
  finish(std::move(o));
}

void TransferState::finish(Outcome outcome) {
  if (phase == Phase::Done) return;
  phase = Phase::Done;
  auto self = shared_from_this();
  if (easy) {
    curl_multi_remove_handle(core->multi.get(), easy.get());
    core->active.erase(easy.get());
    release_easy();
  }
  outcome.url = url ? url->href() : url_text;
  auto obs = std::move(observer);
  obs->on_done(outcome);
}

}  // namespace detail

Transfer::Transfer(std::weak_ptr<detail::TransferState> state, std::shared_ptr<detail::ClientCore> core)
    : state_(std::move(state)), core_(std::move(core)) {}

void Transfer::cancel() {
  core_->loop->post([weak = state_] {
    if (auto state = weak.lock()) state->abort(Outcome::Status::Cancelled);
  });
}

Client::Client(ClientOptions options) {
  ensure_curl_global_init();
  auto core = std::make_shared<detail::ClientCore>();
  core->options = options;
  core->proxy = ProxyConfig::from_environment();
  core->multi.reset(curl_multi_init());
  core->share.reset(curl_share_init());
  if (!detail::configure_multi(core->multi.get(), options) || !core->share) {
    throw std::runtime_error("builder error: cannot create the connection pool");
  }
  curl_share_setopt(core->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(core->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  if (options.cookie_store) curl_share_setopt(core->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  core->loop = IoLoop::acquire();
  std::weak_ptr<MultiOwner> owner = std::static_pointer_cast<MultiOwner>(core);
  // On the loop thread (a client of its own for one request) it is attached at once, so
  // a transfer started right after finds its socket and timer callbacks in place.
  if (core->loop->in_loop_thread()) {
    core->loop->attach(core->multi.get(), owner);
  } else {
    core->loop->post([loop = core->loop.get(), m = core->multi.get(), owner] { loop->attach(m, owner); });
  }
  core_ = std::move(core);
}

Client::~Client() = default;

std::variant<std::shared_ptr<Client>, std::string> Client::build(ClientOptions options) {
  try {
    return std::make_shared<Client>(options);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

const ClientOptions& Client::options() const { return core_->options; }

std::shared_ptr<Transfer> Client::start(Request request, std::shared_ptr<Observer> observer) {
  auto state = std::make_shared<detail::TransferState>();
  state->core = core_;
  state->observer = std::move(observer);
  state->method = std::move(request.method);
  state->headers = std::move(request.headers);
  state->body_kind = request.body_kind;
  state->body = std::move(request.body);
  state->form = std::move(request.form);
  state->url_text = request.url;
  if (core_->options.total_timeout) state->deadline = Clock::now() + *core_->options.total_timeout;

  // What the client cannot send fails when sent, before anything goes out.
  std::string problem;
  std::string parse_error;
  if (!is_token(state->method)) {
    problem = "invalid HTTP method";
  } else if (auto parsed = url::parse(request.url, nullptr, &parse_error); !parsed) {
    problem = parse_error;
  } else if (parsed->scheme() != "http" && parsed->scheme() != "https") {
    problem = "URL scheme is not allowed";
  } else if (!parsed->host() || parsed->host()->empty()) {
    problem = "URL has no host";
  } else {
    state->url = std::move(parsed);
  }
  if (problem.empty()) {
    for (const auto& h : state->headers) {
      if (!is_token(h.name)) {
        problem = "invalid HTTP header name";
        break;
      }
      if (!is_valid_header_value(h.value)) {
        problem = "invalid HTTP header value for " + h.name;
        break;
      }
    }
  }

  auto transfer = std::make_shared<Transfer>(state, core_);
  auto begin = [state, problem = problem.empty() ? problem : "builder error: " + problem] {
    if (problem.empty()) {
      state->start_hop();
    } else {
      state->fail(SendError::Kind::Other, problem);
    }
  };
  // A command started on the loop thread begins at once rather than a loop turn later;
  // the observer may then hear of a failure before start() returns.
  if (core_->loop->in_loop_thread()) {
    begin();
  } else {
    core_->loop->post(std::move(begin));
  }
  return transfer;
}

}  // namespace mv::http
