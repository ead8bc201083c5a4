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

// A stream stops reading from the network while this many event bytes wait for the
// page, so a fast server cannot fill memory faster than the page takes the events in.
// Small enough that the page gets through it quickly: a cancel's answer reaches the page
// behind whatever was already handed to WebKit.
inline constexpr size_t kStreamBacklogLimit = 1 << 20;

// While the page is still taking earlier messages in, the chunks that arrive meanwhile go
// as one message of up to this many bytes (or one piece's, if longer). Each message costs
// the page's main thread a fixed overhead, and WebKit hands it every message waiting at
// once: a backlog of small chunks is one long stall. Fewer, larger ones are not.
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
