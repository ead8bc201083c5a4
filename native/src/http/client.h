#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mv::http {

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::optional<std::chrono::milliseconds> total_timeout;  // none: no limit
  bool follow_redirects = true;
  // Redirects are followed while the URLs visited so far, the first included, are at
  // most this many; the redirect after that fails the request.
  uint64_t max_redirects = 10;
  bool verify_certificates = true;
  bool cookie_store = false;  // a cookie store private to this client
  // Connections open at once; further transfers wait for one to come free.
  long max_connections = 256;
  // Idle connections kept for reuse, each closed once it has been idle this long (and
  // all of them once the client has been idle this long).
  long idle_connections = 16;
  std::chrono::milliseconds idle_connection_life{20'000};
};

struct Header {
  std::string name;
  std::string value;
};

// One part of a multipart/form-data body. A text part has no file name and no type.
struct FormPart {
  std::string name;
  std::string data;
  bool is_file = false;
  std::string file_name;
  std::string content_type;
};

struct Request {
  std::string method;  // an HTTP token, sent as it is
  std::string url;     // parsed here; the client refuses what it cannot use
  std::vector<Header> headers;
  enum class Body { None, Bytes, Form } body_kind = Body::None;
  std::string body;
  std::vector<FormPart> form;
};

// The status line and headers of the final response (after redirects).
struct ResponseHead {
  unsigned status = 0;
  std::vector<Header> headers;  // as received, in arrival order
  // The body's exact length when it is known before reading (a Content-Length on a
  // body the client does not decode).
  std::optional<uint64_t> content_length;
};

struct SendError {
  enum class Kind { Timeout, Redirect, Connect, Other };
  Kind kind = Kind::Other;
  std::string detail;  // the client's one-line description
};

struct Outcome {
  enum class Status {
    Completed,   // the body was read to its end
    Stopped,     // the observer answered false
    Cancelled,   // Transfer::cancel
    Abandoned,   // the observer said it was abandoned
    SendFailed,  // before the final response head arrived
    BodyFailed,  // while the body was read
  };
  Status status = Status::Completed;
  SendError error;  // for SendFailed and BodyFailed
  std::string url;  // the last URL requested (the original text when it did not parse)
};

// What to do with a body piece.
enum class Flow {
  Continue,  // taken
  Stop,      // not taken; the transfer ends as Stopped
  Pause,     // not taken; delivered again once the observer lets the transfer resume
};

// Receives one transfer's events, on the client's I/O thread, in order; on_done exactly
// once, last. Observers must not block.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual bool on_head(ResponseHead& head) = 0;  // false stops the transfer
  virtual Flow on_data(std::string_view piece) = 0;
  // After on_data answered Pause: call `resume` once, on any thread, when data may flow.
  virtual void on_paused(std::function<void()> resume) { resume(); }
  virtual void on_done(const Outcome& outcome) = 0;
  // Polled about once a second; true ends the transfer as Abandoned.
  virtual bool abandoned() { return false; }
};

namespace detail {
struct ClientCore;
struct TransferState;
}  // namespace detail

// A running transfer.
class Transfer {
 public:
  explicit Transfer(std::weak_ptr<detail::TransferState> state, std::shared_ptr<detail::ClientCore> core);
  // Ends the transfer at once (from any thread); its observer gets Cancelled unless it
  // already finished.
  void cancel();

 private:
  std::weak_ptr<detail::TransferState> state_;
  std::shared_ptr<detail::ClientCore> core_;
};

// An HTTP/1.1 client: its settings, its connection pool (a libcurl multi handle) and
// share handle (DNS, TLS sessions, and the cookie store when it has one). Transfers run
// on the process's one I/O thread. Safe to use from any thread; share it by handle.
class Client {
 public:
  // Throws std::runtime_error("builder error: ...") when the client cannot be built.
  explicit Client(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Builds a client; the failure text is "builder error: ...".
  static std::variant<std::shared_ptr<Client>, std::string> build(ClientOptions options);

  const ClientOptions& options() const;

  // Starts sending `request`. Never blocks on the network; the observer hears the rest
  // (on the I/O thread: called there, before this returns when the request fails at once).
  std::shared_ptr<Transfer> start(Request request, std::shared_ptr<Observer> observer);

 private:
  std::shared_ptr<detail::ClientCore> core_;
};

}  // namespace mv::http
