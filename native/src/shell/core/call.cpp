/*
 * Gives a call its one-shot responder and lets it decode arguments that arrived as text. Every
 * copy of a Responder shares one State, whose atomic flag lets exactly one answer through, even
 * across threads.
 */
#include "shell/core/call.h"

#include <atomic>

#include "shell/core/page_call.h"

namespace mv {

struct Responder::State {
  std::function<void(Answer)> send;
  std::atomic<bool> done{false};
};

Responder::Responder(std::function<void(Answer)> send) : state_(std::make_shared<State>()) {
  state_->send = std::move(send);
}

void Responder::operator()(Answer answer) const {
  // exchange sets the flag and returns its old value in one step, so two racing answers cannot
  // both send. A default-constructed Responder has no state and drops the answer.
  if (!state_ || state_->done.exchange(true)) return;
  state_->send(std::move(answer));
}

bool Responder::answered() const { return state_ && state_->done.load(); }

Call::Call(std::string command, nlohmann::json args, std::shared_ptr<AppState> state,
           std::shared_ptr<Desktop> desktop, std::shared_ptr<ChannelHub> channels, Responder respond)
    : command_(std::move(command)),
      args_(std::move(args)),
      state_(std::move(state)),
      desktop_(std::move(desktop)),
      channels_(std::move(channels)),
      respond_(std::move(respond)) {}

Call Call::with_args_text(std::string command, std::string args_text, std::shared_ptr<AppState> state,
                          std::shared_ptr<Desktop> desktop, std::shared_ptr<ChannelHub> channels, Responder respond) {
  Call call(std::move(command), nlohmann::json(), std::move(state), std::move(desktop), std::move(channels),
            std::move(respond));
  call.args_text_ = std::move(args_text);
  return call;
}

// Does nothing once the text is gone, whether it was already decoded or never given. On failure
// args_ stays null.
std::optional<std::string> Call::decode_args(const nlohmann::json::parser_callback_t& watch, const ArgsReader& read) {
  if (!args_text_) return std::nullopt;
  auto decoded = decode_call_args(std::move(*args_text_), command_, watch, read);
  args_text_.reset();
  if (auto* error = std::get_if<std::string>(&decoded)) return std::move(*error);
  args_ = std::move(std::get<nlohmann::json>(decoded));
  return std::nullopt;
}

}  // namespace mv
