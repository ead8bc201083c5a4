#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/core/argument_stash.h"
#include "shell/core/channel.h"
#include "shell/core/context.h"
#include "shell/core/dispatch.h"
#include "shell/core/page_call.h"
#include "shell/glib/variant.h"

namespace mv {
struct AppState;
}

namespace mv::gtk {

class Shell;

// The page's command bridge: checks each call, routes it, and carries channel messages
// and answers back. Page reloads start a new generation: old channels close and the
// page's close hold is released.
class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  Bridge(Shell& shell, const AppContext& context, Dispatcher& dispatcher, std::shared_ptr<AppState> state,
         std::shared_ptr<Desktop> desktop);

  // The script that installs window.__MIREVOX__, with this run's caller token in it.
  std::string page_script() const;
  void attach(WebKitUserContentManager* manager);

  // A new document was committed, or the page's process died.
  void reset_page();
  // Sends an event to the page's listeners; answers how many listened.
  size_t emit(const std::string& event, const std::string& payload_json);
  bool has_listeners(const std::string& event);

  // Delivery of one channel message, on the main thread.
  void deliver(uint64_t generation, uint64_t channel_id, uint64_t seq, const std::string& text,
               std::function<void()> taken);
  uint64_t generation() const { return generation_.load(); }

  // A POST to kArgumentsPath: one call's argument text, sent ahead of the call's message.
  // Read off the main thread and answered with the id the message names it by.
  static constexpr const char* kArgumentsPath = "/__mv/args";
  void receive_arguments(WebKitURISchemeRequest* request);
  // The page's worker that encodes and sends those texts off its main thread.
  static constexpr const char* kUploaderPath = "/__mv/upload.js";
  static void serve_uploader(WebKitURISchemeRequest* request);

 private:
  class PageChannel;
  class Hub;
  // Where an answer goes: the page that asked, and the key its message named the call by.
  struct AnswerTo {
    uint64_t generation;
    std::string key;
  };
  struct Listener {
    uint64_t id;
    std::shared_ptr<PageChannel> channel;
  };

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(CallMessage message, const CallCheck& call, const AnswerTo& to);
  void reply(const AnswerTo& to, const Answer& answer, const std::shared_ptr<Hub>& hub);
  void shell_command(const std::string& cmd, const nlohmann::json& args, const std::shared_ptr<Hub>& hub,
                     const AnswerTo& to);
  // Calls `body` in the page with `args` (a{sv}, their names the function's parameters);
  // `done` runs once the page has run it, or never will.
  void call_page(const char* body, const glib::Variant& args, std::function<void()> done);

  Shell& shell_;
  const AppContext& context_;
  Dispatcher& dispatcher_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<Desktop> desktop_;
  std::string token_;
  std::atomic<uint64_t> generation_{1};
  uint64_t next_listener_ = 1;
  std::map<std::string, std::vector<Listener>> listeners_;  // main thread only
  ChannelClaims claims_;                                     // main thread only
  std::shared_ptr<ArgumentStash> stash_ = std::make_shared<ArgumentStash>();
};

}  // namespace mv::gtk
