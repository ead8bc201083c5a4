#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/core/answer.h"
#include "shell/core/channel.h"
#include "shell/core/desktop.h"

namespace mv {

struct AppState;

// Sends a call's one answer. Copies share one once-flag: only the first answer counts.
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::function<void(Answer)> send);
  void operator()(Answer answer) const;
  bool answered() const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One command call as a handler sees it. The handler either answers before it
// returns, or takes the responder and answers later from another thread.
class Call {
 public:
  Call(std::string command, nlohmann::json args, std::shared_ptr<AppState> state,
       std::shared_ptr<Desktop> desktop, std::shared_ptr<ChannelHub> channels, Responder respond);

  // A call whose arguments are still the page's JSON text, for the task to decode
  // (decode_args): a large document is never parsed on the thread that received it.
  static Call with_args_text(std::string command, std::string args_text, std::shared_ptr<AppState> state,
                             std::shared_ptr<Desktop> desktop, std::shared_ptr<ChannelHub> channels,
                             Responder respond);

  // Decodes arguments still held as text; the failure message, or none. `watch` sees the
  // parse as it goes; `read`, when given, is tried on the text first, and a text it gives
  // nothing for goes to the parser.
  using ArgsReader = std::function<std::optional<nlohmann::json>(std::string_view)>;
  std::optional<std::string> decode_args(const nlohmann::json::parser_callback_t& watch = nullptr,
                                         const ArgsReader& read = nullptr);

  const std::string& command() const { return command_; }
  const nlohmann::json& args() const { return args_; }
  AppState& state() const { return *state_; }
  const std::shared_ptr<AppState>& state_ptr() const { return state_; }
  Desktop& desktop() const { return *desktop_; }
  ChannelHub* channels() const { return channels_.get(); }

  void answer(Answer a) { respond_(std::move(a)); }
  Responder take_responder() {
    taken_ = true;
    return respond_;
  }
  bool answered_or_taken() const { return taken_ || respond_.answered(); }

 private:
  std::string command_;
  nlohmann::json args_;
  std::optional<std::string> args_text_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<Desktop> desktop_;
  std::shared_ptr<ChannelHub> channels_;
  Responder respond_;
  bool taken_ = false;
};

using Handler = void (*)(Call&);

}  // namespace mv
