/*
 * Bridge commands that run proxied HTTP requests for the page. Each one decodes the "args" record,
 * trims the URL and answers an error for an empty one, then hands the work to the http layer with
 * a completion that turns the result into the call's answer. The streaming command also wraps the
 * page's "onStream" channel as the event sink. When it gets a non-blank run id, it registers a
 * cancel flag for that id in the app state's stream registry. The cancel command signals the flags
 * of an id and ties its answer to the lifetime of a handle it gives the registry.
 */
#include <memory>

#include "app_state.h"
#include "commands/commands.h"
#include "commands/proxy_args.h"
#include "http/proxy_exec.h"
#include "shell/core/args.h"
#include "streams/registry.h"
#include "util/case_mapping.h"
#include "util/text.h"

namespace mv {
namespace {

// On failure the decoder's reason is reported against the "args" key of the call.
http::ProxyInvokeArgs decode_args(const Args& args) {
  auto decoded = decode_proxy_invoke_args(args.record("args"));
  if (auto* reason = std::get_if<std::string>(&decoded)) args.fail("args", *reason);
  return std::get<http::ProxyInvokeArgs>(std::move(decoded));
}

// The page's channel as the stream's event sink.
class ChannelSink : public http::EventSink {
 public:
  // Every method forwards to the shared channel. Holding a shared_ptr keeps the channel alive for
  // as long as the stream keeps the sink.
  explicit ChannelSink(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  std::optional<std::string> send(std::string json_text) override { return channel_->send(std::move(json_text)); }
  void drop_undelivered() override { channel_->drop_undelivered(); }
  bool is_open() const override { return channel_->is_open(); }
  size_t backlog() const override { return channel_->backlog(); }
  void on_drained(size_t limit, std::function<void()> resume) override {
    channel_->on_drained(limit, std::move(resume));
  }

 private:
  std::shared_ptr<Channel> channel_;
};

// A successful result's text is passed on as raw JSON without being parsed again. A failed one
// becomes an error answer with the same text.
http::Completion answer_with(Responder respond) {
  return [respond = std::move(respond)](http::RunResult result) {
    respond(result.ok ? Answer::raw_json(std::move(result.text)) : Answer::error(std::move(result.text)));
  };
}

}  // namespace

void cmd_proxy_request(Call& call) {
  Args args(call);
  http::ProxyInvokeArgs record = decode_args(args);
  std::string url(text::trim(record.url));
  if (url.empty()) return call.answer(Answer::error("No URL provided"));
  http::run_proxy_request(call.state().http, record, url, answer_with(call.take_responder()));
}

void cmd_proxy_request_stream(Call& call) {
  Args args(call);
  http::ProxyInvokeArgs record = decode_args(args);
  std::shared_ptr<Channel> channel = args.channel("onStream");
  std::optional<std::string> run_id = args.optional_text("runId");

  std::string url(text::trim(record.url));
  if (url.empty()) return call.answer(Answer::error("No URL provided"));

  // The run id is registered exactly as received; one that is blank cannot be cancelled.
  AppState& state = call.state();
  std::shared_ptr<streams::CancelFlag> flag;
  std::shared_ptr<streams::StreamGuard> guard;
  // A missing or blank id gets a private flag that nothing else can reach, so only the stream
  // itself sees it.
  if (run_id && !text::trim(*run_id).empty()) {
    flag = state.stream_registry.register_stream(*run_id);
    // This is an aliasing shared_ptr: it points at the registry but shares ownership of the app
    // state, so the guard keeps the state alive while the stream holds it.
    guard = std::make_shared<streams::StreamGuard>(
        std::shared_ptr<streams::Registry>(call.state_ptr(), &state.stream_registry), *run_id);
  } else {
    flag = std::make_shared<streams::CancelFlag>();
  }
  // When the flag is already cancelled, the guard is released before answering null, and no
  // transfer is started.
  if (flag->cancelled()) {
    guard.reset();
    return call.answer(Answer::null());
  }
  http::run_proxy_stream(state.http_stream, record, url, std::make_shared<ChannelSink>(std::move(channel)), flag,
                         std::move(guard), answer_with(call.take_responder()));
}

void cmd_proxy_cancel_stream(Call& call) {
  Args args(call);
  std::string run_id = args.text("runId");
  if (text::trim(run_id).empty()) return call.answer(Answer::error("No run id provided"));
  // True is answered once the run has stopped (its transfer removed, nothing more to
  // reach the server or the page): when the last run of the id lets go of its flag.
  Responder respond = call.take_responder();
  // The pointer is null and only the deleter matters. The deleter sends "true" when the last copy
  // of this handle, including any copy passed to cancel_stream, is released.
  std::shared_ptr<void> until_stopped(nullptr, [respond](void*) { respond(Answer::raw_json("true")); });
  if (!call.state().stream_registry.cancel_stream(run_id, until_stopped)) respond(Answer::raw_json("false"));
}

}  // namespace mv
