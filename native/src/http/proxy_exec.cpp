#include "http/proxy_exec.h"

#include <atomic>
#include <thread>

#include "http/client_choice.h"
#include "http/io_loop.h"
#include "http/request_build.h"
#include "http/response.h"
#include "http/utf8_chunks.h"
#include "util/json_write.h"

namespace mv::http {
namespace {

// How long the start event may wait for the first body bytes of a response whose type
// does not say how to carry it.
constexpr auto kUndecidedWait = std::chrono::milliseconds(100);

ConnectionSettings settings_of(const ProxyInvokeArgs& args) {
  ConnectionSettings s;
  s.insecure = args.insecure_ssl.value_or(false);
  s.timeout_ms = args.timeout_ms.value_or(0);
  s.follow = args.follow_redirects;
  s.max_redirects = args.max_redirects;
  s.cookie_jar = args.enable_cookie_jar;
  return s;
}

// Collects the whole body, bounded by the limit.
class WholeObserver : public Observer {
 public:
  WholeObserver(uint64_t limit, Completion done) : limit_(limit), done_(std::move(done)) {}

  bool on_head(ResponseHead& head) override {
    response_.status = head.status;
    response_.headers = response_headers_list(head.headers);
    if (head.content_length && *head.content_length > limit_) {
      stop_message_ = response_too_large_message(*head.content_length, limit_);
      return false;
    }
    return true;
  }

  static constexpr size_t kLargeBody = 1 << 20;

  Flow on_data(std::string_view piece) override {
    uint64_t total = saturating_add(body_.size(), piece.size());
    if (total > limit_) {
      stop_message_ = response_too_large_message(total, limit_);
      return Flow::Stop;
    }
    body_.append(piece);
    return Flow::Continue;
  }

  void on_done(const Outcome& outcome) override {
    using S = Outcome::Status;
    switch (outcome.status) {
      case S::Completed: {
        bool large = body_.size() > kLargeBody;
        auto finish = [response = std::move(response_), body = std::move(body_), done = std::move(done_)]() mutable {
          encode_response_body(std::move(body), response);
          done(RunResult::json(serialize_proxy_response(response)));
        };
        // Encoding a large body takes a while: not on the thread that drives every transfer.
        if (large) return std::thread(std::move(finish)).detach();
        return finish();
      }
      case S::SendFailed: return done_(RunResult::failure(describe_request_error(outcome.error)));
      case S::BodyFailed: return done_(RunResult::failure(outcome.error.detail));
      case S::Stopped: return done_(RunResult::failure(stop_message_));
      case S::Cancelled:
      case S::Abandoned: return done_(RunResult::failure("Request failed: the request was stopped"));
    }
  }

 private:
  uint64_t limit_;
  Completion done_;
  ProxyResponse response_;
  std::string body_;
  std::string stop_message_;
};

// Turns the response into start, chunk and end events as it arrives.
class StreamObserver : public Observer, public std::enable_shared_from_this<StreamObserver> {
 public:
  StreamObserver(uint64_t limit, std::shared_ptr<EventSink> sink, std::shared_ptr<streams::CancelFlag> cancel,
                 std::shared_ptr<void> keep, Completion done)
      : limit_(limit),
        sink_(std::move(sink)),
        cancel_(std::move(cancel)),
        keep_(std::move(keep)),
        done_(std::move(done)) {}

  std::atomic<uint64_t> listener{0};
  std::atomic<bool> finished{false};

  bool on_head(ResponseHead& head) override {
    if (cancel_->cancelled()) return false;
    auto pairs = response_headers_list(head.headers);
    std::string_view content_type;
    for (const auto& p : pairs) {
      if (p.name == "content-type") {
        content_type = p.value;
        break;
      }
    }
    // A type that says nothing either way is decided by the first bytes, so a binary
    // body of an unlisted type is not streamed lossily as text. A server that sends its
    // head and then idles is not kept waiting for long: past the wait, base64 carries
    // whatever comes without loss.
    encoding_ = is_binary_content_type(content_type)      ? Encoding::Base64
                : is_undecided_content_type(content_type) ? Encoding::Undecided
                                                          : Encoding::Utf8;
    status_ = head.status;
    serialize_header_list(pairs, headers_json_);
    if (encoding_ != Encoding::Undecided) return send_start();
    IoLoop::acquire()->post_after(kUndecidedWait, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->settle_undecided();
    });
    return true;
  }

  Flow on_data(std::string_view piece) override {
    if (cancel_->cancelled() || start_failed_) return Flow::Stop;
    if (held_.size() >= kStreamMessageBytes && sink_->backlog() > 0) return Flow::Pause;
    if (encoding_ == Encoding::Undecided) {
      encoding_ = looks_binary(piece) ? Encoding::Base64 : Encoding::Utf8;
      if (!send_start()) return Flow::Stop;
    }
    received_ = saturating_add(received_, piece.size());
    if (received_ > limit_) {
      stop_message_ = response_too_large_message(received_, limit_);
      return Flow::Stop;
    }
    std::string event;
    if (encoding_ == Encoding::Utf8) {
      if (!chunk_event_fast(piece, event)) {
        event.clear();
        std::string_view text = decode_stream_chunk(pending_, piece, scratch_);
        if (text.empty()) return Flow::Continue;
        stream_chunk_event(text, event);
      } else if (event.empty()) {
        return Flow::Continue;
      }
    } else {
      event.reserve(piece.size() / 3 * 4 + 40);
      event = R"({"kind":"chunk","text":")";
      if (!base64_.push(piece, event)) return Flow::Continue;
      event += "\"}";
    }
    return send_chunk(std::move(event)) ? Flow::Continue : Flow::Stop;
  }

  void on_paused(std::function<void()> resume) override { sink_->on_drained(1, std::move(resume)); }

  void on_done(const Outcome& outcome) override {
    finished = true;
    if (auto token = listener.load()) cancel_->remove_listener(token);
    RunResult result = finish(outcome);
    keep_.reset();  // the run leaves the registry before it answers
    done_(std::move(result));
  }

  bool abandoned() override { return !sink_->is_open(); }

  const std::shared_ptr<EventSink>& sink() const { return sink_; }

 private:
  enum class Encoding { Utf8, Base64, Undecided };

  // On the I/O thread, like every other event of the transfer.
  void settle_undecided() {
    if (finished || encoding_ != Encoding::Undecided) return;
    encoding_ = Encoding::Base64;
    start_failed_ = !send_start();
  }

  RunResult finish(const Outcome& outcome) {
    using S = Outcome::Status;
    // A cancel wins over whatever else happened.
    if (cancel_->cancelled() || outcome.status == S::Cancelled) return RunResult::json("null");
    // What arrived before a failure still reaches the page, ahead of the failure, as it did
    // when every chunk went at once.
    bool delivered = send_held();
    switch (outcome.status) {
      case S::Completed: break;
      case S::SendFailed: return RunResult::failure(describe_request_error(outcome.error));
      case S::BodyFailed: return RunResult::failure(outcome.error.detail);
      case S::Stopped: return RunResult::failure(stop_message_);
      case S::Abandoned: return RunResult::failure("stream channel: the page that opened the channel is gone");
      case S::Cancelled: break;
    }
    if (!delivered) return RunResult::failure(stop_message_);
    if (encoding_ == Encoding::Undecided) {
      encoding_ = Encoding::Utf8;
      if (!send_start()) return RunResult::failure(stop_message_);
    }
    std::string event;
    if (encoding_ == Encoding::Utf8) {
      std::string text = flush_stream_decoder(pending_);
      if (!text.empty()) stream_chunk_event(text, event);
    } else {
      std::string b64;
      if (base64_.finish(b64)) stream_chunk_event(b64, event);
    }
    if (!event.empty() && !send(std::move(event))) return RunResult::failure(stop_message_);
    if (!send(std::string(kStreamEndEvent))) return RunResult::failure(stop_message_);
    return RunResult::json("null");
  }

  // The usual case in one pass: nothing held from the piece before, and the piece
  // well-formed but for a character cut off at its end (which is held for the next).
  // False when the general decoder is needed.
  bool chunk_event_fast(std::string_view piece, std::string& event) {
    if (!pending_.empty()) return false;
    static constexpr std::string_view head = R"({"kind":"chunk","text":")";
    event.append(head);
    size_t valid = append_json_escaped_utf8(piece, event);
    if (valid < piece.size()) {
      if (!is_cut_character(piece.substr(valid))) return false;
      pending_.assign(piece.substr(valid));
    }
    if (valid == 0) {
      event.clear();  // nothing to send yet
      return true;
    }
    event += "\"}";
    return true;
  }

  // A chunk goes at once if the page has taken in all it was sent; otherwise it joins the
  // chunks held for when it has. Chunk events share one frame, so two join by their texts.
  bool send_chunk(std::string event) {
    static constexpr std::string_view head = R"({"kind":"chunk","text":")";
    static constexpr size_t tail = 2;  // "}
    if (held_.empty()) {
      held_ = std::move(event);
    } else {
      held_.resize(held_.size() - tail);
      held_.append(event, head.size());
    }
    if (sink_->backlog() == 0) return send_held();
    if (!flush_armed_) {
      flush_armed_ = true;
      sink_->on_drained(1, [weak = weak_from_this()] {
        IoLoop::acquire()->post([weak] {
          if (auto self = weak.lock()) {
            self->flush_armed_ = false;
            if (!self->finished && !self->cancel_->cancelled()) self->send_held();
          }
        });
      });
    }
    return true;
  }

  bool send_held() { return held_.empty() || send(std::exchange(held_, {})); }

  bool send_start() {
    return send(stream_start_event(status_, headers_json_, encoding_ == Encoding::Base64 ? "base64" : "utf8"));
  }

  bool send(std::string event) {
    if (auto err = sink_->send(std::move(event))) {
      stop_message_ = "stream channel: " + *err;
      return false;
    }
    return true;
  }

  uint64_t limit_;
  std::shared_ptr<EventSink> sink_;
  std::shared_ptr<streams::CancelFlag> cancel_;
  std::shared_ptr<void> keep_;
  Completion done_;
  Encoding encoding_ = Encoding::Utf8;
  bool start_failed_ = false;
  unsigned status_ = 0;
  std::string headers_json_;
  uint64_t received_ = 0;
  std::string pending_;
  std::string held_;  // one chunk event, not yet sent
  bool flush_armed_ = false;
  std::string scratch_;
  Base64Chunker base64_;
  std::string stop_message_;
};

}  // namespace

std::string stream_start_event(unsigned status, const std::string& headers_json, const char* encoding) {
  std::string out = R"({"kind":"start","status":)";
  out += std::to_string(status);
  out += ",\"headers\":";
  out += headers_json;
  out += ",\"body_encoding\":\"";
  out += encoding;
  out += "\"}";
  return out;
}

void stream_chunk_event(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size() + text.size() / 8 + 32);
  out += R"({"kind":"chunk","text":)";
  write_json_string(text, out);
  out += '}';
}

void run_proxy_request(const std::shared_ptr<Client>& shared, const ProxyInvokeArgs& args, std::string_view url,
                       Completion done) {
  auto client = client_for_request(shared, settings_of(args));
  if (auto* f = std::get_if<Failure>(&client)) return done(RunResult::failure(f->message));
  auto request = build_proxy_request(args, url);
  if (auto* f = std::get_if<Failure>(&request)) return done(RunResult::failure(f->message));
  auto observer =
      std::make_shared<WholeObserver>(effective_response_limit(args.max_response_bytes.value_or(0)), std::move(done));
  std::get<std::shared_ptr<Client>>(client)->start(std::move(std::get<Request>(request)), std::move(observer));
}

void run_proxy_stream(const std::shared_ptr<Client>& shared, const ProxyInvokeArgs& args, std::string_view url,
                      std::shared_ptr<EventSink> sink, std::shared_ptr<streams::CancelFlag> cancel,
                      std::shared_ptr<void> keep, Completion done) {
  auto fail = [&](std::string message) {
    keep.reset();
    done(RunResult::failure(std::move(message)));
  };
  auto client = streaming_client_for_request(shared, settings_of(args));
  if (auto* f = std::get_if<Failure>(&client)) return fail(f->message);
  auto request = build_proxy_request(args, url);
  if (auto* f = std::get_if<Failure>(&request)) return fail(f->message);

  auto observer = std::make_shared<StreamObserver>(effective_response_limit(args.max_response_bytes.value_or(0)),
                                                   std::move(sink), cancel, std::move(keep), std::move(done));
  auto transfer =
      std::get<std::shared_ptr<Client>>(client)->start(std::move(std::get<Request>(request)), observer);
  // A cancel ends the transfer at once, wherever it is; one already set does so now. The
  // page dropped the run when it cancelled: what still waits for delivery goes too.
  uint64_t token = cancel->add_listener([transfer, sink = observer->sink()] {
    sink->drop_undelivered();
    transfer->cancel();
  });
  observer->listener = token;
  if (observer->finished) cancel->remove_listener(token);
}

}  // namespace mv::http
