#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mv {

// A message channel the page created and passed as an argument. Messages reach the
// page's handler in send order, and all of them before the call's answer settles.
class Channel {
 public:
  virtual ~Channel() = default;
  // Hands one message (JSON text) to the page without waiting for it to be handled.
  // Answers nullopt on success, or a one-line description of the delivery failure.
  virtual std::optional<std::string> send(std::string json_text) = 0;
  // False once the page that made the channel is gone (reload, crash, closed window).
  virtual bool is_open() const = 0;

  // Bytes sent that the page has not taken in yet. A fast sender (a streamed body)
  // pauses above a limit of its choosing and resumes from on_drained.
  virtual size_t backlog() const { return 0; }
  // Calls `resume` once, on some thread, when the backlog is below `limit` or the
  // channel has closed.
  virtual void on_drained(size_t limit, std::function<void()> resume) {
    (void)limit;
    resume();
  }
  // The page will read no more of this channel (it cancelled the run): messages not yet
  // handed over may be dropped, and so may later ones.
  virtual void drop_undelivered() {}
};

// Turns the channel ids found in an argument object into channels.
class ChannelHub {
 public:
  virtual ~ChannelHub() = default;
  virtual std::shared_ptr<Channel> open(uint64_t id) = 0;
};

}  // namespace mv
