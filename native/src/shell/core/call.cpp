#include "shell/core/call.h"

#include <atomic>

namespace mv {

struct Responder::State {
  std::function<void(Answer)> send;
  std::atomic<bool> done{false};
};

Responder::Responder(std::function<void(Answer)> send) : state_(std::make_shared<State>()) {
  state_->send = std::move(send);
}

void Responder::operator()(Answer answer) const {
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

}  // namespace mv
