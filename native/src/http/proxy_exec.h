#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/client.h"
#include "http/proxy_record.h"
#include "streams/registry.h"

namespace mv::http {

// How a run ends: JSON text to answer, or a failure message.
struct RunResult {
  bool ok = true;
  std::string text;
  static RunResult json(std::string text) { return {true, std::move(text)}; }
  static RunResult failure(std::string message) { return {false, std::move(message)}; }
};
using Completion = std::function<void(RunResult)>;

// Where a stream's events go: the page's channel.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // nullopt on success, else a one-line description of the failed delivery.
  virtual std::optional<std::string> send(std::string json_text) = 0;
  virtual bool is_open() const = 0;
  // Bytes sent and not yet taken in by the page.
  virtual size_t backlog() const { return 0; }
  // Calls `resume` once, on any thread, when the backlog is below `limit` or the sink
  // has closed.
  virtual void on_drained(size_t limit, std::function<void()> resume) {
    (void)limit;
    resume();
  }
  // The run was cancelled: the page reads none of its events any more.
  virtual void drop_undelivered() {}
};

// The page takes a stream's chunks one message at a time. While it works on one, what
// arrives is held and goes as the next message once the page has taken the last one in;
// past this many bytes held, the stream stops reading from the network until then. So a
// fast server cannot fill memory faster than the page takes the events in, and a cancel's
// answer reaches the page behind at most one message.
//
// WebKit hands the page every message waiting for it before its timers and frames: a queue
// of messages is one long stall, whatever their length. One at a time, the page's main
// thread is free between them; and one large message costs it less than many small ones.
inline constexpr size_t kStreamMessageBytes = 256 << 10;

// Sends the request of `args` on the client its settings call for (`shared` for the
// defaults) and completes with the ProxyResponse JSON or the failure message. `url` is
// the record's URL, trimmed and not empty. `done` runs once, on any thread.
void run_proxy_request(const std::shared_ptr<Client>& shared, const ProxyInvokeArgs& args, std::string_view url,
                       Completion done);

// The same as a stream of start, chunk and end events over `sink`; completes with null
// when the body ended or the run was cancelled through `cancel`. `keep` (the run's
// registry guard) is released before `done` runs.
void run_proxy_stream(const std::shared_ptr<Client>& shared, const ProxyInvokeArgs& args, std::string_view url,
                      std::shared_ptr<EventSink> sink, std::shared_ptr<streams::CancelFlag> cancel,
                      std::shared_ptr<void> keep, Completion done);

// Stream event texts, keys in their declared order.
std::string stream_start_event(unsigned status, const std::string& headers_json, const char* encoding);
void stream_chunk_event(std::string_view text, std::string& out);
inline constexpr std::string_view kStreamEndEvent = R"({"kind":"end"})";

}  // namespace mv::http
