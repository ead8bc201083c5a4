#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app_state.h"
#include "shell/core/answer.h"
#include "shell/core/channel.h"
#include "shell/core/desktop.h"
#include "support/hang_limit.h"

namespace mv::test {

// Records every message sent to it; can be closed to play a page that went away, or
// held to play a page that takes messages in slowly (their bytes stay in the backlog).
class RecordingChannel : public Channel {
 public:
  std::optional<std::string> send(std::string json_text) override;
  bool is_open() const override;
  size_t backlog() const override;
  void on_drained(size_t limit, std::function<void()> resume) override;
  void close();
  void hold();
  void release();  // the page takes in everything held
  void take();     // the page takes in everything held, and stays slow
  std::vector<std::string> messages() const;
  // Waits until senders asked `count` times to hear of the page catching up (a stream asks
  // once to send what it holds, and once more when it has stopped reading).
  bool wait_for_drain_waiter(size_t count = 1);
  void drop_undelivered() override;
  bool dropped() const;

 private:
  void wake_waiters(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  bool open_ = true;
  bool held_ = false;
  bool dropped_ = false;
  size_t backlog_ = 0;
  std::vector<std::pair<size_t, std::function<void()>>> waiters_;
  std::condition_variable waiter_added_;
};

class FakeChannelHub : public ChannelHub {
 public:
  std::shared_ptr<Channel> open(uint64_t id) override;
  std::shared_ptr<RecordingChannel> channel(uint64_t id);

 private:
  std::mutex mutex_;
  std::vector<std::pair<uint64_t, std::shared_ptr<RecordingChannel>>> channels_;
};

// Answers dialogs from queued replies and records what was asked.
class FakeDesktop : public Desktop {
 public:
  DialogOutcome save_file_dialog(const SaveDialogRequest& request) override;
  DialogOutcome open_file_dialog(const OpenDialogRequest& request) override;
  std::optional<std::string> open_uri(const std::string& uri) override;
  std::optional<std::string> show_in_file_manager(const std::string& path) override;
  std::string webview_version() const override { return "2.50.6"; }

  std::optional<std::string> next_dialog_path;  // nullopt: the user cancels
  std::optional<DialogOutcome> next_outcome;    // when set, answered in place of next_dialog_path
  std::optional<std::string> open_error;        // what open_uri/show_in_file_manager answer
  std::vector<SaveDialogRequest> save_requests;
  std::vector<OpenDialogRequest> open_requests;
  std::vector<std::string> opened;
};

// A fresh folder under the system temp dir, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An AppState with the shared clients and, when a path is given, an opened database.
std::shared_ptr<AppState> make_state(const std::optional<std::filesystem::path>& db_path = std::nullopt);

// Runs one command the way the bridge does (decoding, lane, exception handling) and
// waits for its answer.
Answer run_command(const std::string& name, const nlohmann::json& args, std::shared_ptr<AppState> state,
                   std::shared_ptr<Desktop> desktop = nullptr, std::shared_ptr<ChannelHub> channels = nullptr,
                   std::chrono::milliseconds timeout = kHangLimit);

// Dispatches one command like run_command but does not wait: calls started one after
// the other reach their lanes in that order.
std::future<Answer> start_command(const std::string& name, const nlohmann::json& args, std::shared_ptr<AppState> state,
                                  std::shared_ptr<Desktop> desktop = nullptr,
                                  std::shared_ptr<ChannelHub> channels = nullptr);

// Same, parsing the answer's text: for tests that compare values.
nlohmann::json answer_json(const Answer& answer);

}  // namespace mv::test
