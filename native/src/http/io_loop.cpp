#include "http/io_loop.h"

#include <openssl/crypto.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/curl_handles.h"

namespace mv::http {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kTickPeriod = std::chrono::seconds(1);
// After it did something, the loop polls this long before it sleeps: a caller that sends
// requests one after another posts the next, and a server on this machine answers, within
// it, and neither then pays for waking the thread.
constexpr auto kPollBeforeSleep = std::chrono::microseconds(25);
}  // namespace

void ensure_curl_global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
    // Transfers run with CURLOPT_NOSIGNAL, so a peer that closes a TLS connection must
    // not end the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
  });
}

struct IoLoop::Core {
  struct Entry {
    Core* core = nullptr;
    CURLM* multi = nullptr;
    std::weak_ptr<MultiOwner> owner;
    std::optional<Clock::time_point> deadline;
  };

  int epoll_fd = -1;
  int wake_fd = -1;
  std::atomic<std::thread::id> thread_id;

  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  std::multimap<Clock::time_point, std::function<void()>> timers;
  bool stopping = false;
  // Something was posted since the loop last took its tasks; the loop sleeps in
  // epoll_wait only while `sleeping`, and a poster writes to wake_fd only then.
  std::atomic<bool> pending{false};
  std::atomic<bool> sleeping{false};

  // Loop thread only.
  bool worked = false;  // since the loop last waited: a task, a timer or a transfer ran
  std::unordered_map<CURLM*, std::unique_ptr<Entry>> entries;
  std::unordered_map<int, Entry*> sockets;
  Clock::time_point next_tick = Clock::now() + kTickPeriod;

  Core() {
    epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_fd < 0 || wake_fd < 0) {
      if (epoll_fd >= 0) close(epoll_fd);
      if (wake_fd >= 0) close(wake_fd);
      throw std::runtime_error("cannot create the HTTP event loop");
    }
    // Edge-triggered: every write brings one wake-up, and the counter need not be read
    // back (a read per wake-up is a system call per request).
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.fd = wake_fd;
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, wake_fd, &ev);
  }
  ~Core() {
    close(epoll_fd);
    close(wake_fd);
  }

  // After a post, outside the lock.
  void notify() {
    pending.store(true);
    if (!sleeping.load()) return;
    uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_fd, &one, sizeof one);
  }

  static int on_socket(CURL*, curl_socket_t fd, int what, void* userp, void*) {
    auto* entry = static_cast<Entry*>(userp);
    Core& core = *entry->core;
    if (what == CURL_POLL_REMOVE) {
      epoll_ctl(core.epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
      core.sockets.erase(fd);
      return 0;
    }
    epoll_event ev{};
    ev.events = (what & CURL_POLL_IN ? EPOLLIN : 0u) | (what & CURL_POLL_OUT ? EPOLLOUT : 0u);
    ev.data.fd = fd;
    auto [it, inserted] = core.sockets.insert_or_assign(fd, entry);
    if (epoll_ctl(core.epoll_fd, inserted ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev) != 0) {
      epoll_ctl(core.epoll_fd, inserted ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
    }
    return 0;
  }

  static int on_timer(CURLM*, long timeout_ms, void* userp) {
    auto* entry = static_cast<Entry*>(userp);
    if (timeout_ms < 0) {
      entry->deadline.reset();
    } else {
      entry->deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    }
    return 0;
  }

  // Hands the finished transfers of `entry` to its owner.
  void drain(Entry* entry) {
    CURLM* multi = entry->multi;
    auto owner = entry->owner.lock();
    if (!owner) return;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      CURLcode result = msg->data.result;
      owner->on_transfer_done(easy, result);
      // The owner may have removed other handles; the message queue stays valid.
      if (!entries.count(multi)) return;
    }
  }

  void act(Entry* entry, curl_socket_t fd, int mask) {
    int running = 0;
    CURLM* multi = entry->multi;
    worked = true;
    curl_multi_socket_action(multi, fd, mask, &running);
    if (auto it = entries.find(multi); it != entries.end()) drain(it->second.get());
  }

  bool run_tasks() {
    std::deque<std::function<void()>> batch;
    bool stop;
    {
      std::lock_guard lock(mutex);
      pending.store(false, std::memory_order_relaxed);
      batch.swap(tasks);
      stop = stopping;
    }
    worked = worked || !batch.empty();
    for (auto& task : batch) {
      task();
      task = nullptr;  // let go of what it captured before the next one runs
    }
    if (!stop) return false;
    std::lock_guard lock(mutex);
    return tasks.empty();
  }

  void run_due_timers() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex);
      auto now = Clock::now();
      while (!timers.empty() && timers.begin()->first <= now) {
        due.push_back(std::move(timers.begin()->second));
        timers.erase(timers.begin());
      }
    }
    worked = worked || !due.empty();
    for (auto& task : due) task();
  }

  int wait_ms() {
    auto now = Clock::now();
    std::optional<Clock::time_point> next;
    {
      std::lock_guard lock(mutex);
      if (!timers.empty()) next = timers.begin()->first;
    }
    bool busy = false;
    for (auto& [multi, entry] : entries) {
      if (entry->deadline && (!next || *entry->deadline < *next)) next = entry->deadline;
      if (auto owner = entry->owner.lock()) busy = busy || owner->busy();
    }
    if (busy && (!next || next_tick < *next)) next = next_tick;
    if (!next) return -1;
    if (*next <= now) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
  }

  void run_due_multis() {
    auto now = Clock::now();
    std::vector<CURLM*> due;
    for (auto& [multi, entry] : entries) {
      if (entry->deadline && *entry->deadline <= now) due.push_back(multi);
    }
    for (CURLM* multi : due) {
      auto it = entries.find(multi);
      if (it == entries.end()) continue;
      it->second->deadline.reset();
      act(it->second.get(), CURL_SOCKET_TIMEOUT, 0);
    }
  }

  // After work, polls the sockets and the task queue until one is ready or the poll ends;
  // then sleeps. An idle loop (its ticks included) never polls, nor does one with many
  // transfers on the way, which their events keep awake and which need the processors.
  int wait(std::vector<epoll_event>& events, int timeout_ms) {
    int size = static_cast<int>(events.size());
    if (timeout_ms != 0 && std::exchange(worked, false) && sockets.size() <= 1) {
      auto now = Clock::now();
      auto end = now + kPollBeforeSleep;
      if (timeout_ms > 0) end = std::min(end, now + std::chrono::milliseconds(timeout_ms));
      while (!pending.load(std::memory_order_relaxed)) {
        if (int n = epoll_wait(epoll_fd, events.data(), size, 0); n != 0) return n;
        if (Clock::now() >= end) break;
        // The thread a task just woke may be queued on this processor.
        sched_yield();
      }
    }
    sleeping.store(true);
    // A task came: the sockets are still read, so a stream of posts cannot hold them back.
    int n = epoll_wait(epoll_fd, events.data(), size, pending.load() ? 0 : timeout_ms);
    sleeping.store(false, std::memory_order_relaxed);
    return n;
  }

  void run() {
    std::vector<epoll_event> events(64);
    while (true) {
      if (run_tasks()) return;
      // A transfer just added asks for a timeout of 0 ms: serve it now rather than after
      // an epoll_wait that returns at once.
      run_due_multis();
      int n = wait(events, wait_ms());
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == wake_fd) continue;
        auto it = sockets.find(fd);
        if (it == sockets.end()) continue;
        uint32_t ev = events[i].events;
        int mask = (ev & EPOLLIN ? CURL_CSELECT_IN : 0) | (ev & EPOLLOUT ? CURL_CSELECT_OUT : 0) |
                   (ev & (EPOLLERR | EPOLLHUP) ? CURL_CSELECT_ERR : 0);
        act(it->second, fd, mask);
      }
      run_due_timers();
      auto now = Clock::now();
      if (now >= next_tick) {
        next_tick = now + kTickPeriod;
        std::vector<std::shared_ptr<MultiOwner>> owners;
        for (auto& [multi, entry] : entries) {
          auto owner = entry->owner.lock();
          if (owner && owner->busy()) owners.push_back(std::move(owner));
        }
        for (auto& owner : owners) owner->on_tick();
      }
    }
  }
};

namespace {
std::mutex g_loop_mutex;
std::weak_ptr<IoLoop> g_loop;

// Never destroyed: a detached loop thread may still tell of its end while the process exits.
struct LoopThreads {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};
LoopThreads& loop_threads() {
  static auto* threads = new LoopThreads;
  return *threads;
}
}  // namespace

bool IoLoop::wait_for_threads(std::chrono::milliseconds limit) {
  auto& threads = loop_threads();
  std::unique_lock lock(threads.mutex);
  return threads.ended.wait_for(lock, limit, [&] { return threads.running == 0; });
}

std::shared_ptr<IoLoop> IoLoop::acquire() {
  std::lock_guard lock(g_loop_mutex);
  if (auto loop = g_loop.lock()) return loop;
  ensure_curl_global_init();
  std::shared_ptr<IoLoop> loop(new IoLoop());
  g_loop = loop;
  return loop;
}

IoLoop::IoLoop() : core_(std::make_shared<Core>()) {
  // The thread owns the core too, so a loop released on its own thread can finish.
  {
    std::lock_guard lock(loop_threads().mutex);
    ++loop_threads().running;
  }
  std::thread thread([core = core_]() mutable {
    core->run();
    core.reset();
    // TLS handshakes left this thread's random generators and error queue in OpenSSL's
    // thread-local state; free them here rather than in a thread-exit hook that may run
    // after the process has begun to exit.
    OPENSSL_thread_stop();
    // Told under the lock: a waiter may let the process exit as soon as it has it.
    auto& threads = loop_threads();
    std::lock_guard lock(threads.mutex);
    --threads.running;
    threads.ended.notify_all();
  });
  core_->thread_id = thread.get_id();
  thread.detach();
}

IoLoop::~IoLoop() {
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
  }
  core_->notify();
}

void IoLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(core_->mutex);
    core_->tasks.push_back(std::move(task));
  }
  core_->notify();
}

void IoLoop::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(core_->mutex);
    core_->timers.emplace(Clock::now() + delay, std::move(task));
  }
  core_->notify();
}

bool IoLoop::in_loop_thread() const { return std::this_thread::get_id() == core_->thread_id.load(); }

void IoLoop::attach(CURLM* multi, std::weak_ptr<MultiOwner> owner) {
  auto entry = std::make_unique<Core::Entry>();
  entry->core = core_.get();
  entry->multi = multi;
  entry->owner = std::move(owner);
  curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Core::on_socket);
  curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, entry.get());
  curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Core::on_timer);
  curl_multi_setopt(multi, CURLMOPT_TIMERDATA, entry.get());
  core_->entries[multi] = std::move(entry);
}

void IoLoop::detach(CURLM* multi) {
  for (auto it = core_->sockets.begin(); it != core_->sockets.end();) {
    if (it->second->multi == multi) {
      epoll_ctl(core_->epoll_fd, EPOLL_CTL_DEL, it->first, nullptr);
      it = core_->sockets.erase(it);
    } else {
      ++it;
    }
  }
  core_->entries.erase(multi);
}

}  // namespace mv::http
