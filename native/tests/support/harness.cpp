/*
 * Supplies the fakes and helpers that command tests run against. RecordingChannel keeps every
 * message and a byte backlog, with drain waiters that are woken when the backlog falls below their
 * limit or the channel closes. FakeChannelHub hands out one such channel per id, so a test can
 * fetch the channel a command wrote to. FakeDesktop answers dialogs from preset fields and records
 * the requests, TempDir gives a private folder, and make_state builds an AppState around them.
 * start_command and run_command send one call through a process-wide Dispatcher and return or wait
 * for its Answer.
 */
#include "support/harness.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <random>
#include <sstream>
#include <stdexcept>

#include "commands/commands.h"
#include "db/database.h"
#include "http/client_choice.h"
#include "http/io_loop.h"

namespace mv::test {

std::optional<std::string> RecordingChannel::send(std::string json_text) {
  std::lock_guard lock(mutex_);
  if (!open_) return std::string("channel closed");
  // Bytes count toward the backlog only while the channel is held; an unheld channel takes
  // everything at once.
  if (held_) backlog_ += json_text.size();
  messages_.push_back(std::move(json_text));
  return std::nullopt;
}

bool RecordingChannel::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

size_t RecordingChannel::backlog() const {
  std::lock_guard lock(mutex_);
  return backlog_;
}

// A waiter is queued only while the channel is open and the backlog is at or above its limit;
// otherwise resume runs at once, after the lock is dropped, so it may call back into the channel.
void RecordingChannel::on_drained(size_t limit, std::function<void()> resume) {
  std::unique_lock lock(mutex_);
  if (open_ && backlog_ >= limit) {
    waiters_.emplace_back(limit, std::move(resume));
    waiter_added_.notify_all();
    return;
  }
  lock.unlock();
  resume();
}

// Ready callbacks are collected under the lock and run only after unlocking: a callback that sends
// again would otherwise lock mutex_ a second time and deadlock.
void RecordingChannel::wake_waiters(std::unique_lock<std::mutex>& lock) {
  std::vector<std::function<void()>> ready;
  std::erase_if(waiters_, [&](auto& w) {
    // A closed channel releases every waiter whatever its limit, so a stream waiting on a gone
    // page is not left hanging.
    if (open_ && backlog_ >= w.first) return false;
    ready.push_back(std::move(w.second));
    return true;
  });
  lock.unlock();
  for (auto& r : ready) r();
}

void RecordingChannel::close() {
  std::unique_lock lock(mutex_);
  open_ = false;
  wake_waiters(lock);
}

void RecordingChannel::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void RecordingChannel::release() {
  std::unique_lock lock(mutex_);
  held_ = false;
  backlog_ = 0;
  wake_waiters(lock);
}

// Unlike release(), held_ stays set, so later sends build up a new backlog.
void RecordingChannel::take() {
  std::unique_lock lock(mutex_);
  backlog_ = 0;
  wake_waiters(lock);
}

void RecordingChannel::drop_undelivered() {
  std::lock_guard lock(mutex_);
  dropped_ = true;
}

bool RecordingChannel::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool RecordingChannel::wait_for_drain_waiter(size_t count) {
  std::unique_lock lock(mutex_);
  // Returns false if fewer than count waiters have been queued once kHangLimit has passed.
  return waiter_added_.wait_for(lock, kHangLimit, [&] { return waiters_.size() >= count; });
}

std::vector<std::string> RecordingChannel::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::shared_ptr<Channel> FakeChannelHub::open(uint64_t id) { return channel(id); }

// The channel is made on first request, by either the code under test or the test, so both end up
// with the same object for an id.
std::shared_ptr<RecordingChannel> FakeChannelHub::channel(uint64_t id) {
  std::lock_guard lock(mutex_);
  for (auto& [key, ch] : channels_) {
    if (key == id) return ch;
  }
  channels_.emplace_back(id, std::make_shared<RecordingChannel>());
  return channels_.back().second;
}

namespace {
// next_outcome, when set, wins over next_dialog_path; with neither set the dialog counts as
// cancelled.
DialogOutcome fake_outcome(const FakeDesktop& d) {
  if (d.next_outcome) return *d.next_outcome;
  return d.next_dialog_path ? DialogOutcome::chosen(*d.next_dialog_path) : DialogOutcome::cancelled();
}
}  // namespace

DialogOutcome FakeDesktop::save_file_dialog(const SaveDialogRequest& request) {
  save_requests.push_back(request);
  return fake_outcome(*this);
}

DialogOutcome FakeDesktop::open_file_dialog(const OpenDialogRequest& request) {
  open_requests.push_back(request);
  return fake_outcome(*this);
}

std::optional<std::string> FakeDesktop::open_uri(const std::string& uri) {
  opened.push_back(uri);
  return open_error;
}

std::optional<std::string> FakeDesktop::show_in_file_manager(const std::string& path) {
  opened.push_back(path);
  return open_error;
}

TempDir::TempDir() {
  // The random number keeps folders of separate processes apart and the counter keeps folders
  // within one process apart.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("mirevox-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::shared_ptr<AppState> make_state(const std::optional<std::filesystem::path>& db_path) {
  auto state = std::make_shared<AppState>();
  state->http = std::make_shared<http::Client>(http::shared_client_options());
  state->http_stream = std::make_shared<http::Client>(http::shared_streaming_client_options());
  if (db_path) {
    state->data_dir = db_path->parent_path();
    state->db_path = *db_path;
    std::ostringstream seed_lines;
    // Whatever open_database writes to seed_lines is discarded; a string result is its error and
    // becomes an exception.
    auto opened = db::open_database(*db_path, seed_lines);
    if (auto* err = std::get_if<std::string>(&opened)) throw std::runtime_error("open_database: " + *err);
    state->conn = std::move(std::get<db::Connection>(opened));
  }
  return state;
}

std::future<Answer> start_command(const std::string& name, const nlohmann::json& args, std::shared_ptr<AppState> state,
                                  std::shared_ptr<Desktop> desktop, std::shared_ptr<ChannelHub> channels) {
  // These are function statics, so all tests in the process share the same queues and dispatcher.
  static TaskQueue workers("test-worker", 4);
  static TaskQueue database("test-db", 1);
  // Transfer commands run on the HTTP I/O thread, as in the program.
  static Dispatcher dispatcher(command_table(), workers, database, [](std::function<void()> task) {
    http::IoLoop::acquire()->post(std::move(task));
  });
  if (!desktop) desktop = std::make_shared<FakeDesktop>();
  if (!channels) channels = std::make_shared<FakeChannelHub>();

  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  Responder respond([promise](Answer a) { promise->set_value(std::move(a)); });
  Call call(name, args, std::move(state), std::move(desktop), std::move(channels), respond);
  // dispatch() returning false means the name is not in the command table; the future is then
  // answered here so callers never wait on it.
  if (!dispatcher.dispatch(std::move(call))) promise->set_value(Answer::error("Command " + name + " not found"));
  return future;
}

Answer run_command(const std::string& name, const nlohmann::json& args, std::shared_ptr<AppState> state,
                   std::shared_ptr<Desktop> desktop, std::shared_ptr<ChannelHub> channels,
                   std::chrono::milliseconds timeout) {
  auto future = start_command(name, args, std::move(state), std::move(desktop), std::move(channels));
  // On timeout the call is left running; only the wait ends, with an exception naming the command.
  if (future.wait_for(timeout) != std::future_status::ready) {
    throw std::runtime_error("command " + name + " did not answer in time");
  }
  return future.get();
}

nlohmann::json answer_json(const Answer& answer) {
  if (!answer.ok) throw std::runtime_error("command failed: " + answer.text);
  return nlohmann::json::parse(answer.text);
}

}  // namespace mv::test
