#include "shell/gtk/bridge.h"

#include <libsoup/soup.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

#include "shell/core/args.h"
#include "shell/core/message_box.h"
#include "shell/core/page_call.h"
#include "shell/glib/message.h"
#include "shell/glib/stream.h"
#include "shell/glib/variant.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/shell.h"
#include "util/json_write.h"
#include "util/timing.h"

namespace mv::gtk {

extern const char* const kPageApiScript;

// A channel the page made; messages are numbered so the page can restore their order.
// Messages of a channel the page dropped are not handed over; the call's answer counts
// only those that were, which are always the first ones.
class Bridge::PageChannel : public Channel, public std::enable_shared_from_this<Bridge::PageChannel> {
 public:
  PageChannel(std::weak_ptr<Bridge> bridge, uint64_t generation, uint64_t id)
      : bridge_(std::move(bridge)), generation_(generation), id_(id) {}

  std::optional<std::string> send(std::string json_text) override {
    auto bridge = bridge_.lock();
    if (!bridge || bridge->generation() != generation_) return std::string("channel closed: the page is gone");
    uint64_t seq = sent_++;
    size_t size = json_text.size();
    backlog_ += size;
    auto self = std::static_pointer_cast<PageChannel>(shared_from_this());
    MainQueue::get().post([bridge, self, seq, size, text = std::move(json_text)] {
      if (self->dropped_) return self->taken(size);
      ++self->delivered_;
      bridge->deliver(self->generation_, self->id_, seq, text, [self, size] { self->taken(size); });
    });
    return std::nullopt;
  }
  void drop_undelivered() override { dropped_ = true; }
  bool is_open() const override {
    auto bridge = bridge_.lock();
    return bridge && bridge->generation() == generation_;
  }
  size_t backlog() const override { return backlog_.load(); }
  void on_drained(size_t limit, std::function<void()> resume) override {
    {
      std::lock_guard lock(mutex_);
      if (backlog_.load() >= limit && is_open()) {
        waiters_.push_back({limit, std::move(resume)});
        return;
      }
    }
    resume();
  }
  // The page took a message in (or never will: its document is gone).
  void taken(size_t size) {
    backlog_ -= size;
    std::vector<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      std::erase_if(waiters_, [&](Waiter& w) {
        if (backlog_.load() >= w.limit && is_open()) return false;
        ready.push_back(std::move(w.resume));
        return true;
      });
    }
    for (auto& r : ready) r();
  }
  uint64_t id() const { return id_; }
  // Main thread only.
  uint64_t delivered() const { return delivered_; }

 private:
  struct Waiter {
    size_t limit;
    std::function<void()> resume;
  };
  std::weak_ptr<Bridge> bridge_;
  uint64_t generation_;
  uint64_t id_;
  std::atomic<uint64_t> sent_{0};
  uint64_t delivered_ = 0;  // main thread only
  std::atomic<bool> dropped_{false};
  std::atomic<size_t> backlog_{0};
  std::mutex mutex_;
  std::vector<Waiter> waiters_;
};

// The channels one call opened, so its answer can say how many messages each carried.
class Bridge::Hub : public CallChannels {
 public:
  Hub(std::weak_ptr<Bridge> bridge, uint64_t generation, std::vector<uint64_t> declared)
      : CallChannels(std::move(declared)), bridge_(std::move(bridge)), generation_(generation) {}

  std::shared_ptr<Channel> open_declared(uint64_t id) override {
    std::lock_guard lock(mutex_);
    for (auto& ch : opened_) {
      if (ch->id() == id) return ch;
    }
    opened_.push_back(std::make_shared<PageChannel>(bridge_, generation_, id));
    return opened_.back();
  }
  std::shared_ptr<PageChannel> find(uint64_t id) {
    std::lock_guard lock(mutex_);
    for (auto& ch : opened_) {
      if (ch->id() == id) return ch;
    }
    return nullptr;
  }
  // {"<id>":count,...} for the channels that carried messages. On the main thread,
  // after the call's messages went through the queue.
  std::string counts() {
    std::lock_guard lock(mutex_);
    std::string out = "{";
    for (auto& ch : opened_) {
      if (ch->delivered() == 0) continue;
      if (out.size() > 1) out += ',';
      out += '"' + std::to_string(ch->id()) + "\":" + std::to_string(ch->delivered());
    }
    return out + "}";
  }

 private:
  std::weak_ptr<Bridge> bridge_;
  uint64_t generation_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<PageChannel>> opened_;
};

namespace {

std::string random_token() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random source for the page token");
  std::string out;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

}  // namespace

Bridge::Bridge(Shell& shell, const AppContext& context, Dispatcher& dispatcher, std::shared_ptr<AppState> state,
               std::shared_ptr<Desktop> desktop)
    : shell_(shell),
      context_(context),
      dispatcher_(dispatcher),
      state_(std::move(state)),
      desktop_(std::move(desktop)),
      token_(random_token()) {}

std::string Bridge::page_script() const {
  std::string script = kPageApiScript;
  static constexpr std::string_view placeholder = "%%MV_TOKEN%%";
  auto at = script.find(placeholder);
  if (at != std::string::npos) script.replace(at, placeholder.size(), token_);
  return script;
}

void Bridge::attach(WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-with-reply-received::mirevox", G_CALLBACK(&Bridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "mirevox", nullptr);
}

void Bridge::reset_page() {
  stash_->reset(++generation_);
  listeners_.clear();
  claims_.reset();
}

bool Bridge::has_listeners(const std::string& event) {
  auto it = listeners_.find(event);
  return it != listeners_.end() && !it->second.empty();
}

size_t Bridge::emit(const std::string& event, const std::string& payload_json) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return 0;
  std::string head = "{\"event\":";
  write_json_string(event, head);
  for (const auto& l : it->second) {
    std::string msg = head + ",\"id\":" + std::to_string(l.id) + ",\"payload\":" + payload_json + "}";
    l.channel->send(std::move(msg));
  }
  return it->second.size();
}

void Bridge::deliver(uint64_t generation, uint64_t channel_id, uint64_t seq, const std::string& text,
                     std::function<void()> taken) {
  if (generation != generation_.load()) {
    taken();
    return;
  }
  // The completion tells us the page has taken the message: that is what drains the backlog.
  call_page("window.__mvDeliver(c, s, m);", glib::delivery_arguments(channel_id, seq, text), std::move(taken));
}

void Bridge::call_page(const char* body, const glib::Variant& args, std::function<void()> done) {
  // The arguments are lent to the call, which neither sinks nor frees them.
  webkit_web_view_call_async_javascript_function(
      shell_.web_view(), body, -1, args.get(), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* fn = static_cast<std::function<void()>*>(data);
        // Let go in the turn it was made: see on_message.
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
          g_object_unref(v);
        }
        if (*fn) (*fn)();
        delete fn;
      },
      new std::function<void()>(std::move(done)));
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
  // WebKit makes the message's value in a script context of its own, which it drops after
  // some seconds unused and makes anew when next needed; a reply value made in any context
  // but its current one is read by the wrong engine and corrupts WebKit's memory. So no
  // script value of ours outlives this turn: the reply, sent by WebKit as we return, only
  // says the message arrived, and the answer reaches the page later as plain text through
  // window.__mvAnswer, named by the key the message carries.
  auto* bridge = static_cast<Bridge*>(self);
  CallMessage message = glib::read_call_message(value);
  CallCheck call = check_call(message, bridge->token_);
  if (!call.key) {
    // Nothing of ours sends one without: refused like an ungranted command, in this turn.
    webkit_script_message_reply_return_error_message(reply, PermissionTable::refusal(call.command).c_str());
    return TRUE;
  }
  bridge->handle(std::move(message), call, AnswerTo{bridge->generation_.load(), *call.key});
  return TRUE;
}

void Bridge::reply(const AnswerTo& to, const Answer& answer, const std::shared_ptr<Hub>& hub) {
  std::string envelope;
  if (answer.ok) {
    // The message counts go last: they are known on the main thread, where the call's
    // messages were delivered or dropped.
    envelope.reserve(answer.text.size() + 256);
    envelope = "{\"ok\":true,\"v\":";
    envelope += answer.text;
    envelope += ",\"n\":";
  } else {
    envelope = "{\"ok\":false,\"e\":";
    write_json_string(answer.text, envelope);
    envelope += "}";
  }
  MainQueue::get().post([bridge = weak_from_this(), to, ok = answer.ok, hub, envelope = std::move(envelope)]() mutable {
    auto self = bridge.lock();
    // The page that asked is gone: the one now shown may use the same key for its own call.
    if (!self || to.generation != self->generation_.load()) return;
    if (ok) {
      envelope += hub ? hub->counts() : std::string("{}");
      envelope += '}';
    }
    self->call_page("window.__mvAnswer(k, m);", glib::answer_arguments(to.key, envelope), nullptr);
  });
}

void Bridge::handle(CallMessage message, const CallCheck& call, const AnswerTo& reply_handle) {
  const std::string& cmd = call.command;
  // Arguments sent ahead are taken whatever the answer, so a refused call leaves none behind;
  // only by the page that holds the token, so no other caller can drop them.
  const std::string& stashed = message.stash.text;
  std::optional<std::string> ahead = stashed.empty() || !call.from_page ? std::nullopt : stash_->take(stashed);
  bool local = shell_.showing_own_page();
  // Only our own top-level page holds the token: anything else is refused like an
  // ungranted command.
  if (!call.may_run || !context_.permissions.allows("main", local, cmd)) {
    reply(reply_handle, Answer::error(PermissionTable::refusal(cmd)), nullptr);
    return;
  }
  std::string args_text;
  if (!stashed.empty()) {
    auto& text = ahead;
    if (!text) {
      reply(reply_handle, Answer::error("Command " + cmd + ": its arguments never arrived"), nullptr);
      return;
    }
    args_text = std::move(*text);
  } else {
    args_text = std::move(message.args.text);
  }
  if (cmd.starts_with("plugin:")) {
    // The shell's own commands run here, on the main thread; their arguments are small.
    auto args = decode_call_args(std::move(args_text), cmd);
    if (auto* error = std::get_if<std::string>(&args)) {
      reply(reply_handle, Answer::error(std::move(*error)), nullptr);
      return;
    }
    auto hub = std::make_shared<Hub>(weak_from_this(), generation_.load(),
                                     claims_.claim(parse_channel_ids(message.channels.text)));
    shell_command(cmd, std::get<nlohmann::json>(args), hub, reply_handle);
    return;
  }
  auto channels = claims_.claim(parse_channel_ids(message.channels.text));
  auto hub = std::make_shared<Hub>(weak_from_this(), generation_.load(), std::move(channels));
  auto self = shared_from_this();
  Responder respond([self, reply_handle, hub](Answer a) { self->reply(reply_handle, a, hub); });
  // Arguments are decoded by the command's task, never on the main thread.
  if (!dispatcher_.dispatch(Call::with_args_text(cmd, std::move(args_text), state_, desktop_, hub, respond))) {
    respond(Answer::error("Command " + cmd + " not found"));
  }
}

namespace {

void answer_text(WebKitURISchemeRequest* request, guint status, std::string_view text,
                 const char* content_type = "text/plain", const char* policy = nullptr) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void refuse(WebKitURISchemeRequest* request, const std::string& why) { answer_text(request, 403, why); }

// What the reading thread hands back to the main thread.
struct Received {
  std::shared_ptr<ArgumentStash> stash;
  uint64_t generation;
  GInputStream* body;
  size_t declared;
  std::string id;
  std::string error;
  std::chrono::steady_clock::time_point arrived = std::chrono::steady_clock::now();
};

}  // namespace

// Does what the page's uploadHere does, in a worker.
constexpr std::string_view kUploaderScript = R"js("use strict";
var encoder = new TextEncoder();
var jobs = new Map();
// Each slice is made into UTF-8 as it comes, while the page still makes the next ones, so the
// last one leaves little to do: no whole text is joined or encoded at the end.
onmessage = function (event) {
  var msg = event.data;
  // The page will not finish this text.
  if (msg.drop) return void jobs.delete(msg.n);
  var job = jobs.get(msg.n) || { chunks: [], size: 0, carry: "" };
  var part = job.carry + msg.parts.join("");
  job.carry = "";
  // A character split between two slices is encoded whole, with the next one.
  var end = part.length;
  if (!msg.last && end > 0) {
    var unit = part.charCodeAt(end - 1);
    if (unit >= 0xd800 && unit <= 0xdbff) job.carry = part.slice(--end);
  }
  if (end > 0) {
    var chunk = encoder.encode(end === part.length ? part : part.slice(0, end));
    job.chunks.push(chunk);
    job.size += chunk.byteLength;
  }
  if (!msg.last) return void jobs.set(msg.n, job);
  jobs.delete(msg.n);
  var bytes = job.chunks.length === 1 ? job.chunks[0] : new Uint8Array(job.size);
  if (job.chunks.length !== 1) {
    var at = 0;
    for (var i = 0; i < job.chunks.length; i++) {
      bytes.set(job.chunks[i], at);
      at += job.chunks[i].byteLength;
    }
  }
  job.chunks = null;
  var headers = { "X-Mirevox-Token": msg.t, "X-Mirevox-Length": String(bytes.byteLength) };
  fetch("/__mv/args", { method: "POST", headers: headers, body: bytes, cache: "no-store" }).then(
    function (response) {
      if (!response.ok) return postMessage({ n: msg.n, error: "were refused" });
      return response.text().then(function (id) { postMessage({ n: msg.n, id: id }); });
    },
    function (err) { postMessage({ n: msg.n, error: "could not be sent (" + String(err && err.message ? err.message : err) + ")" }); }
  );
};
)js";

void Bridge::serve_uploader(WebKitURISchemeRequest* request) {
  answer_text(request, 200, kUploaderScript, "text/javascript", "default-src 'none'; connect-src 'self'");
}

void Bridge::receive_arguments(WebKitURISchemeRequest* request) {
  // Only our own page, with this run's token, may send arguments; they still reach no
  // command but through a message that passes the permission table.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* token = headers ? soup_message_headers_get_one(headers, "X-Mirevox-Token") : nullptr;
  if (!method || std::string_view(method) != "POST" || webkit_uri_scheme_request_get_web_view(request) != shell_.web_view() ||
      !shell_.showing_own_page() || !token || token != token_) {
    refuse(request, "Arguments refused");
    return;
  }
  // The page names the body's length (WebKit sets no Content-Length here): the read stops there.
  const char* length = headers ? soup_message_headers_get_one(headers, "X-Mirevox-Length") : nullptr;
  size_t declared = length ? std::strtoull(length, nullptr, 10) : 0;
  if (declared > ArgumentStash::kMaxText) {
    refuse(request, "Arguments too large");
    return;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) body = g_memory_input_stream_new();
  auto* job = new Received{stash_, generation_.load(), body, declared, {}, {}};
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<WebKitURISchemeRequest*>(data);
        auto* job = static_cast<Received*>(g_task_get_task_data(G_TASK(result)));
        if (job->error.empty()) {
          answer_text(request, 200, job->id);
        } else {
          refuse(request, job->error);
        }
        g_object_unref(request);
      },
      g_object_ref(request));
  g_task_set_task_data(task, job, +[](gpointer data) {
    auto* job = static_cast<Received*>(data);
    g_object_unref(job->body);
    delete job;
  });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Received*>(data);
    auto read = glib::read_bounded(job->body, ArgumentStash::kMaxText, job->declared);
    if (timings_on()) {
      auto wall = std::chrono::system_clock::now() - (std::chrono::steady_clock::now() - job->arrived);
      auto at = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
      timing_line("arguments read", std::to_string(job->declared) + " bytes, arrived at " + std::to_string(at), job->arrived);
    }
    if (read.index() == 1) {
      job->error = "Arguments not read: " + std::get<1>(read);
    } else if (auto id = job->stash->put(job->generation, std::move(std::get<0>(read)))) {
      job->id = std::move(*id);
    } else {
      job->error = "Arguments refused: too much waiting to be taken";
    }
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

void Bridge::shell_command(const std::string& cmd, const nlohmann::json& args, const std::shared_ptr<Hub>& hub,
                           const AnswerTo& reply_handle) {
  auto answer = [&](Answer a) { reply(reply_handle, a, hub); };
  Args in(cmd, args, hub.get());
  try {
    std::string_view name(cmd);
    if (name.starts_with("plugin:window|")) {
      std::optional<nlohmann::json> result = shell_.window_command(name.substr(14));
      answer(result ? Answer::value(*result) : Answer::error("Command " + cmd + " not found"));
      return;
    }
    if (name == "plugin:event|listen") {
      std::string event = in.text("event");
      auto channel = std::dynamic_pointer_cast<PageChannel>(in.channel("handler"));
      uint64_t id = next_listener_++;
      listeners_[event].push_back({id, channel});
      answer(Answer::value(id));
      return;
    }
    if (name == "plugin:event|unlisten") {
      std::string event = in.text("event");
      const auto& raw = in.value("eventId");
      auto& list = listeners_[event];
      std::erase_if(list, [&](const Listener& l) { return raw.is_number() && l.id == raw.get<uint64_t>(); });
      answer(Answer::null());
      return;
    }
    if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
      std::string event = in.text("event");
      auto payload = in.optional_value("payload");
      emit(event, payload ? write_json(*payload) : "null");
      answer(Answer::null());
      return;
    }
    if (name == "plugin:dialog|message") {
      MessageRequest request = decode_message(in);
      auto self = shared_from_this();
      shell_.message_dialog(request, request.title.value_or(context_.package.name), [self, reply_handle, hub](bool ok) {
        self->reply(reply_handle, Answer::value(ok), hub);
      });
      return;
    }
    if (name == "plugin:app|version") return answer(Answer::value(context_.package.version));
    if (name == "plugin:app|name") return answer(Answer::value(context_.package.name));
    if (name == "plugin:app|identifier") return answer(Answer::value(context_.identifier));
    answer(Answer::error("Command " + cmd + " not found"));
  } catch (const std::exception& e) {
    answer(Answer::error(e.what()));
  }
}

}  // namespace mv::gtk
