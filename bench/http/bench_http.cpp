// Loopback benchmark of the HTTP commands against the curl command-line tool.
//
//   bench_http [--size-mib N] [--requests N] [--repeat N] [--only a|b|l|c]
//
// (a) a text and a binary body of N MiB (default 1024) through proxy_request_stream into
//     a sink that drops each event's JSON after it was built, against
//     `curl --http1.1 -s -o /dev/null`: MB/s, CPU seconds and peak RSS of each side;
// (b) N small GETs (default 10000) one after the other on the shared client, in ten rounds
//     taking turns with a curl run over as many URLs, then 32 at a time against `curl --parallel`: p50, p99;
//     then the sequential case layer by layer (--only l): libcurl's multi interface on the
//     calling thread, an empty hop to the I/O thread and back, the HTTP client alone, and
//     the whole command through the dispatcher, each in turns with the others;
// (c) cancel-to-answer time on idle streams, and 200 idle streams held open while
//     database-lane commands keep answering, with the thread count before and after.
//
// The server runs in a child process of its own, so each side's CPU time is its own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_state.h"
#include "commands/commands.h"
#include "http/client_choice.h"
#include "http/curl_handles.h"
#include "http/io_loop.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- server (child process)

std::string make_text_pattern() {
  // The pattern mixes quotes, a tab, braces and multi-byte UTF-8 sequences, so text bodies
  // exercise escaping when their events are built as JSON.
  std::string line = "Lorem ipsum \"dolor\" sit amet, caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC 42;\t{\"k\": [1, 2]}\n";
  std::string out;
  while (out.size() < (1 << 20)) out += line;
  // Cutting at exactly 1 MiB can split a multi-byte sequence at the end.
  out.resize(1 << 20);
  // When the last byte is a UTF-8 continuation byte (10xxxxxx) or a lead byte (11xxxxxx), it is
  // overwritten with 'x'. After one pass the last byte is 'x', so the loop stops there.
  while ((static_cast<unsigned char>(out.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(out.back()) >= 0xC0) {
    out.back() = 'x';
  }
  return out;
}

std::string make_binary_pattern() {
  // One MiB of pseudo-random bytes that is reused for every binary body, so building it costs
  // nothing per request.
  std::string out(1 << 20, '\0');
  // The seed is fixed, so every run serves the same bytes.
  uint32_t x = 2463534242u;
  for (char& c : out) {
    // One xorshift32 step per byte; only the low 8 bits of the state are kept.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

bool send_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    // With MSG_NOSIGNAL, a peer that has closed gives an error return instead of a SIGPIPE that
    // would end the server process.
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    // Both 0 and -1 count as failure, so the caller stops serving this connection.
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Serves keep-alive HTTP/1.1 requests one after another on one connection until the peer closes or
// a send fails. Request bodies are never read, so only bodiless requests such as GET are framed
// correctly.
void serve_connection(int fd, const std::string& text, const std::string& bin) {
  std::string buf;
  char tmp[16384];
  while (true) {
    size_t end;
    // Bytes past the first blank line stay in buf, so a pipelined next request is parsed on the
    // next loop turn.
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      ssize_t r = ::recv(fd, tmp, sizeof tmp, 0);
      if (r <= 0) {
        ::close(fd);
        return;
      }
      buf.append(tmp, static_cast<size_t>(r));
    }
    std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    // For a head starting "GET /text?n=5 HTTP/1.1", this keeps "/text?n=5 HTTP/1.1…" and the next
    // line cuts it to "/text?n=5".
    std::string target = head.substr(head.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    uint64_t n = 0;
    // stoull stops at the first non-digit, so "n=5&x" gives 5. Without "n=", the length stays 0
    // and an empty body is sent.
    if (auto q = target.find("n="); q != std::string::npos) n = std::stoull(target.substr(q + 2));

    if (target.starts_with("/text") || target.starts_with("/bin")) {
      const std::string& pattern = target.starts_with("/text") ? text : bin;
      std::string h = "HTTP/1.1 200 OK\r\nContent-Type: " +
                      std::string(target.starts_with("/text") ? "text/plain; charset=utf-8" : "application/octet-stream") +
                      "\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n";
      if (!send_all(fd, h.data(), h.size())) break;
      uint64_t left = n;
      bool ok = true;
      while (left > 0 && ok) {
        // The body goes out in slices of at most 1 MiB from the pattern. For n = 2.5 MiB the
        // slices are 1 MiB, 1 MiB and 0.5 MiB.
        size_t k = static_cast<size_t>(std::min<uint64_t>(left, pattern.size()));
        ok = send_all(fd, pattern.data(), k);
        left -= k;
      }
      if (!ok) break;
    } else if (target.starts_with("/idle")) {
      // Headers open a chunked event stream, but no chunk is ever sent. The connection stays idle
      // until the client closes it, which is what the cancel and idle-stream tests need.
      std::string h = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
      send_all(fd, h.data(), h.size());
      // Anything the client sends is discarded; only EOF or an error ends the wait.
      while (::recv(fd, tmp, sizeof tmp, 0) > 0) {
      }
      break;
    } else {
      // Any other path gets an 11-byte JSON body with a fixed Content-Length, so the connection
      // can be reused.
      static const char small[] =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}";
      if (!send_all(fd, small, sizeof small - 1)) break;
    }
  }
  ::close(fd);
}

[[noreturn]] void run_server(int listen_fd) {
  // Both patterns are built once in the child process. Detached connection threads hold references
  // to them, which stay valid because this function never returns.
  std::string text = make_text_pattern();
  std::string bin = make_binary_pattern();
  while (true) {
    int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) continue;
    int one = 1;
    // TCP_NODELAY stops small responses from waiting on Nagle's algorithm, which would inflate the
    // small-GET latencies.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread([fd, &text, &bin] { serve_connection(fd, text, bin); }).detach();
  }
}

// Forks the server before this process starts any thread.
pid_t start_server(uint16_t& port) {
  // Binding loopback with port 0 (addr is value-initialised) lets the kernel pick a free port;
  // getsockname then reads it back.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 1024);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  // The child takes the listening socket into run_server and never returns. The parent closes its
  // copy, so only the child accepts.
  pid_t pid = fork();
  if (pid == 0) run_server(fd);
  ::close(fd);
  return pid;
}

// ---------------------------------------------------------------- measuring

double cpu_seconds(const rusage& r) {
  // User and system time are added. The microsecond sum may exceed one million, which the division
  // into seconds absorbs.
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double self_cpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return cpu_seconds(r);
}

void reset_peak_rss() {
  // On Linux, writing "5" to clear_refs resets the process's peak resident set (VmHWM), so a later
  // read shows only the peak since this call.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Returns the number after a /proc/self/status key, or -1 when the key is absent. For "VmHWM:
// 5120 kB", stol skips the spaces and stops at " kB", giving 5120.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stol(line.substr(std::strlen(key)));
  }
  return -1;
}

int thread_count() {
  int n = 0;
  // Each entry under /proc/self/task is one thread of this process.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Wall time in seconds from before fork to after reaping, the child's own CPU seconds and peak RSS
// from wait4, and everything it wrote to standard output.
struct ChildRun {
  double wall = 0;
  double cpu = 0;
  long max_rss_kib = 0;
  std::string out;
};

// Runs a command, capturing its standard output.
ChildRun run_child(const std::vector<std::string>& argv) {
  int pipe_fd[2];
  // A failed pipe throws, which ends the benchmark because nothing catches it.
  if (pipe(pipe_fd) != 0) throw std::runtime_error("pipe");
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // In the child, the pipe's write end becomes standard output.
    dup2(pipe_fd[1], 1);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);  // curl's progress meter of --parallel
    ::close(pipe_fd[0]);
    ::close(pipe_fd[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit on a failed exec skips exit handlers and stdio flushing copied from the parent; the
    // exit status is 127.
    _exit(127);
  }
  ::close(pipe_fd[1]);
  ChildRun run;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(pipe_fd[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
  ::close(pipe_fd[0]);
  int status = 0;
  rusage r{};
  // wait4 reaps this child and fills in its resource usage alone. On Linux, ru_maxrss is in KiB.
  wait4(pid, &status, 0, &r);
  run.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  run.cpu = cpu_seconds(r);
  run.max_rss_kib = r.ru_maxrss;
  return run;
}

// This is a nearest-rank percentile, with the index rounded from p% of (size - 1). For 10000
// samples, p99 gives 0.99 × 9999 + 0.5 → index 9899, and p100 gives the maximum. An empty vector
// gives 0. The vector is taken by value, so the caller's order is kept.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// ---------------------------------------------------------------- the native side

class CountingChannel : public mv::Channel {
 public:
  // This may be called from the transfer's thread while another thread waits in wait_started, so
  // the counters are atomic and the flag is under the mutex.
  std::optional<std::string> send(std::string json_text) override {
    bytes += json_text.size();
    ++messages;
    // A start event is recognised only when the text begins exactly with this key order and
    // spacing.
    if (json_text.starts_with(R"({"kind":"start")")) {
      std::lock_guard lock(mutex);
      started = true;
      cv.notify_all();
    }
    return std::nullopt;
  }
  bool is_open() const override { return true; }
  void wait_started() {
    std::unique_lock lock(mutex);
    // This blocks until a start event has been seen, with no timeout. A stream that never starts
    // hangs the caller.
    cv.wait(lock, [&] { return started; });
  }

  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> messages{0};
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
};

class OneChannelHub : public mv::ChannelHub {
 public:
  explicit OneChannelHub(std::shared_ptr<mv::Channel> ch) : ch_(std::move(ch)) {}
  // Whatever channel id a command asks for, the one channel given at construction is returned.
  std::shared_ptr<mv::Channel> open(uint64_t) override { return ch_; }

 private:
  std::shared_ptr<mv::Channel> ch_;
};

// Every dialog answers "cancelled" and every desktop action returns no value, so no command can
// open a window during the benchmark.
class NoDesktop : public mv::Desktop {
 public:
  mv::DialogOutcome save_file_dialog(const mv::SaveDialogRequest&) override { return mv::DialogOutcome::cancelled(); }
  mv::DialogOutcome open_file_dialog(const mv::OpenDialogRequest&) override { return mv::DialogOutcome::cancelled(); }
  std::optional<std::string> open_uri(const std::string&) override { return std::nullopt; }
  std::optional<std::string> show_in_file_manager(const std::string&) override { return std::nullopt; }
  std::string webview_version() const override { return "bench"; }
};

// Members are built in declaration order. Both queues and the I/O loop exist before the dispatcher
// that uses them, and they are destroyed after it.
struct Native {
  mv::TaskQueue workers{"bench-worker", 4};
  mv::TaskQueue database{"bench-db", 1};
  std::shared_ptr<mv::http::IoLoop> io = mv::http::IoLoop::acquire();
  mv::Dispatcher dispatcher{mv::command_table(), workers, database,
                            [io = io](std::function<void()> task) { io->post(std::move(task)); }};
  std::shared_ptr<mv::AppState> state = [] {
    auto s = std::make_shared<mv::AppState>();
    // One client serves plain requests and a second one, with the streaming options, serves
    // streams.
    s->http = std::make_shared<mv::http::Client>(mv::http::shared_client_options());
    s->http_stream = std::make_shared<mv::http::Client>(mv::http::shared_streaming_client_options());
    return s;
  }();
  std::shared_ptr<mv::Desktop> desktop = std::make_shared<NoDesktop>();

  // Dispatches a command; `done` runs with its answer on whatever thread answers.
  void call(const std::string& name, json args, std::function<void(mv::Answer)> done,
            std::shared_ptr<mv::ChannelHub> hub = nullptr) {
    mv::Responder respond(std::move(done));
    mv::Call c(name, std::move(args), state, desktop, std::move(hub), respond);
    dispatcher.dispatch(std::move(c));
  }

  mv::Answer call_wait(const std::string& name, json args, std::shared_ptr<mv::ChannelHub> hub = nullptr) {
    // The promise sits in a shared_ptr because std::function needs a copyable callback, while a
    // promise can only be moved.
    auto p = std::make_shared<std::promise<mv::Answer>>();
    auto f = p->get_future();
    call(name, std::move(args), [p](mv::Answer a) { p->set_value(std::move(a)); }, std::move(hub));
    return f.get();
  }
};

// A limit of 0 leaves out maxResponseBytes altogether.
json get_args(const std::string& url, uint64_t limit = 0) {
  json a = {{"url", url}, {"method", "GET"}};
  if (limit) a["maxResponseBytes"] = limit;
  return a;
}

struct StreamFigures {
  double wall = 0;
  double cpu = 0;
  long peak_kib = 0;
};

double median(std::vector<double> v) { return percentile(std::move(v), 50); }

// Each side `repeat` times, alternating, so a load that comes and goes on the machine
// touches both; medians are reported.
void stream_bench(Native& native, const std::string& base, const char* kind, uint64_t size, int repeat) {
  // For kind "text" and 1 GiB, the URL is ".../text?n=1073741824".
  std::string url = base + "/" + kind + "?n=" + std::to_string(size);
  double mib = static_cast<double>(size) / (1 << 20);
  std::vector<double> our_wall, our_cpu, our_peak, curl_wall, curl_cpu, curl_peak;
  uint64_t events = 0, json_bytes = 0;
  for (int r = 0; r < repeat; ++r) {
    auto channel = std::make_shared<CountingChannel>();
    auto hub = std::make_shared<OneChannelHub>(channel);
    // The peak-RSS reset comes before each native run, so VmHWM afterwards reflects that run
    // rather than an earlier, larger one.
    reset_peak_rss();
    double cpu0 = self_cpu();
    auto t0 = Clock::now();
    auto answer = native.call_wait(
        "proxy_request_stream", {{"args", get_args(url, size + 1)}, {"onStream", {{"__mvChannel", 1u}}}}, hub);
    our_wall.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    our_cpu.push_back(self_cpu() - cpu0);
    our_peak.push_back(static_cast<double>(status_kib("VmHWM:")));
    if (!answer.ok) std::printf("  stream failed: %s\n", answer.text.c_str());
    // Event and byte counts are overwritten on each repetition, so the last repetition's numbers
    // are printed.
    events = channel->messages.load();
    json_bytes = channel->bytes.load();

    // curl runs as its own process, so its CPU and peak RSS come from wait4, separate from this
    // process.
    auto curl = run_child({"curl", "--http1.1", "-s", "-o", "/dev/null", url});
    curl_wall.push_back(curl.wall);
    curl_cpu.push_back(curl.cpu);
    curl_peak.push_back(static_cast<double>(curl.max_rss_kib));
  }
  double ow = median(our_wall), oc = median(our_cpu), cw = median(curl_wall), cc = median(curl_cpu);
  std::printf("| %-4s | mirevox stream | %6.0f MiB/s | %5.2f s CPU (%5.0f MiB per CPU s) | peak RSS %6.0f KiB | %llu events, %.0f MiB of JSON |\n",
              kind, mib / ow, oc, mib / oc, median(our_peak), static_cast<unsigned long long>(events),
              static_cast<double>(json_bytes) / (1 << 20));
  // Throughput share is curl's time over ours. With curl at 2 s and ours at 4 s, it prints 50 %.
  std::printf("| %-4s | curl           | %6.0f MiB/s | %5.2f s CPU (%5.0f MiB per CPU s) | peak RSS %6.0f KiB | throughput %.0f %% of curl's, CPU %.1fx curl's |\n",
              kind, mib / cw, cc, mib / cc, median(curl_peak), 100.0 * cw / ow, oc / cc);
}

// Each transfer's own time as curl reports it; *wall_out, when given, gets the run's wall
// time, which also holds what curl does between transfers (and its process start).
std::vector<double> curl_times(const std::string& config, int parallel, bool report = true,
                               double* wall_out = nullptr) {
  // "-w %{time_total}\n" makes curl print each transfer's total time in seconds on its own line,
  // and -K reads the URL list from the config file.
  std::vector<std::string> argv = {"curl", "--http1.1", "-s", "-w", "%{time_total}\\n", "-K", config};
  if (parallel > 1) {
    argv.insert(argv.end(), {"--parallel", "--parallel-max", std::to_string(parallel)});
  }
  auto run = run_child(argv);
  std::vector<double> out;
  std::istringstream in(run.out);
  double t;
  while (in >> t) out.push_back(t * 1000);
  // The wall time is added, not assigned, so callers can sum it over rounds.
  if (wall_out) *wall_out += run.wall;
  if (report) std::printf("  (curl run: %.2f s wall, %.3f ms a request, %.2f s CPU, %zu transfers)\n", run.wall,
              run.wall * 1000 / static_cast<double>(std::max<size_t>(out.size(), 1)), run.cpu, out.size());
  return out;
}

void small_bench(Native& native, const std::string& base, int count) {
  // Ten rounds in turns, each our requests and then one curl run over as many URLs, so a
  // load that comes and goes on the machine touches both sides alike.
  constexpr int kRounds = 10;
  // With 10000 requests each round has 1000. Below 10 requests each round still has 1, so 10 are
  // made in all.
  int per_round = std::max(1, count / kRounds);
  std::string config = (std::filesystem::temp_directory_path() / "mirevox-bench-urls.txt").string();
  {
    std::ofstream f(config);
    // Each curl config entry pairs a URL with output to /dev/null, so bodies are discarded, as our
    // side discards them.
    for (int i = 0; i < per_round; ++i) f << "url = \"" << base << "/small?i=" << i << "\"\noutput = \"/dev/null\"\n";
  }

  // Warm the shared client's connection, as curl's first transfer warms its own.
  native.call_wait("proxy_request", {{"args", get_args(base + "/small")}});

  std::vector<double> ours;
  std::vector<double> theirs;
  ours.reserve(static_cast<size_t>(per_round * kRounds));
  double wall = 0;
  double curl_wall = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < per_round; ++i) {
      auto s = Clock::now();
      // The i query only makes URLs differ in the same way as curl's list. The server ignores it.
      auto a = native.call_wait("proxy_request", {{"args", get_args(base + "/small?i=" + std::to_string(i))}});
      ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
      if (!a.ok) {
        std::printf("  request failed: %s\n", a.text.c_str());
        // The first failed request ends this benchmark without printing percentiles.
        return;
      }
    }
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
    auto t = curl_times(config, 1, false, &curl_wall);
    theirs.insert(theirs.end(), t.begin(), t.end());
  }
  std::printf("  (%d rounds in turns; wall a request: mirevox %.3f ms, curl %.3f ms with its process start)\n",
              kRounds, wall * 1000 / static_cast<double>(ours.size()),
              curl_wall * 1000 / static_cast<double>(std::max<size_t>(theirs.size(), 1)));
  std::printf("| sequential | mirevox p50 %.3f ms p99 %.3f ms | curl p50 %.3f ms p99 %.3f ms | p50 ratio %.2fx |\n",
              percentile(ours, 50), percentile(ours, 99), percentile(theirs, 50), percentile(theirs, 99),
              percentile(ours, 50) / percentile(theirs, 50));
  {
    std::ofstream f(config);
    // The config is rewritten with all `count` URLs for a single parallel curl run.
    for (int i = 0; i < count; ++i) f << "url = \"" << base << "/small?i=" << i << "\"\noutput = \"/dev/null\"\n";
  }

  // 32 in flight at any time.
  std::vector<double> par(static_cast<size_t>(count));
  std::mutex m;
  std::condition_variable cv;
  int in_flight = 0;
  int finished = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < count; ++i) {
    {
      std::unique_lock lock(m);
      // A mutex and condition variable act as a counting semaphore. A new request starts only
      // while fewer than 32 are unanswered.
      cv.wait(lock, [&] { return in_flight < 32; });
      ++in_flight;
    }
    auto s = Clock::now();
    native.call("proxy_request", {{"args", get_args(base + "/small?i=" + std::to_string(i))}},
                [&, i, s](mv::Answer) {
                  // Each callback writes its own slot. The lock taken afterwards, and the waiting
                  // thread's later lock, order these writes before the percentiles read them.
                  par[static_cast<size_t>(i)] = std::chrono::duration<double, std::milli>(Clock::now() - s).count();
                  std::lock_guard lock(m);
                  --in_flight;
                  ++finished;
                  cv.notify_all();
                });
  }
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished == count; });
  }
  wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("  (mirevox 32 at once: %.2f s wall, %.3f ms a request)\n", wall, wall * 1000 / count);
  theirs = curl_times(config, 32);
  std::printf("| 32 at once | mirevox p50 %.3f ms p99 %.3f ms | curl p50 %.3f ms p99 %.3f ms | p50 ratio %.2fx |\n",
              percentile(par, 50), percentile(par, 99), percentile(theirs, 50), percentile(theirs, 99),
              percentile(par, 50) / percentile(theirs, 50));
  std::filesystem::remove(config);
}

// libcurl's multi interface driven on the calling thread, one easy handle a request with
// the settings the client gives a plain GET: the floor the client's own work sits on.
class DirectMulti {
 public:
  // The share object lets every easy handle use one DNS cache. The multi handle keeps connections
  // between requests, so later GETs can reuse the first one's connection.
  DirectMulti() {
    mv::http::ensure_curl_global_init();
    multi_.reset(curl_multi_init());
    share_.reset(curl_share_init());
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  bool get(const std::string& url) {
    mv::http::CurlEasy easy(curl_easy_init());
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    // NOSIGNAL keeps libcurl from using signals, which matters in a process with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SHARE, share_.get());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip,deflate,br");
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &DirectMulti::drop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DirectMulti::drop);
    curl_multi_add_handle(multi_.get(), h);
    int running = 1;
    // The transfer is driven until none is running, sleeping in curl_multi_poll for at most 1000
    // ms between steps.
    while (running) {
      if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) break;
      if (running) curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    bool ok = false;
    while (CURLMsg* m = curl_multi_info_read(multi_.get(), &left)) ok = m->msg == CURLMSG_DONE && m->data.result == CURLE_OK;
    // The handle is removed from the multi before `easy` goes out of scope.
    curl_multi_remove_handle(multi_.get(), h);
    return ok;
  }

 private:
  // Returning the full byte count tells libcurl everything was taken. A smaller value would abort
  // the transfer.
  static size_t drop(char*, size_t size, size_t n, void*) { return size * n; }
  mv::http::CurlMulti multi_;
  mv::http::CurlShare share_;
};

class WaitObserver : public mv::http::Observer {
 public:
  bool on_head(mv::http::ResponseHead&) override { return true; }
  mv::http::Flow on_data(std::string_view) override { return mv::http::Flow::Continue; }
  // The promise is fulfilled with true only for a Completed outcome, so failures and cancellations
  // make the layer report failure.
  void on_done(const mv::http::Outcome& o) override { done.set_value(o.status == mv::http::Outcome::Status::Completed); }
  std::promise<bool> done;
};

// The sequential small GET layer by layer, the layers taking turns request by request so a
// load that comes and goes touches each alike.
void layers_bench(Native& native, const std::string& base, int count) {
  DirectMulti direct;
  // A client of its own with the shared options, so this layer's timings leave the Native state's
  // client alone.
  auto client = std::make_shared<mv::http::Client>(mv::http::shared_client_options());
  auto io = native.io;
  std::string url = base + "/small";
  auto via_client = [&] {
    auto observer = std::make_shared<WaitObserver>();
    auto f = observer->done.get_future();
    client->start({.method = "GET", .url = url}, observer);
    return f.get();
  };
  auto hop = [&] {
    std::promise<void> p;
    auto f = p.get_future();
    // The task captures the promise by reference, which is valid because f.get() waits for it to
    // run before p goes out of scope.
    io->post([&p] { p.set_value(); });
    f.get();
    return true;
  };
  auto command = [&] { return native.call_wait("proxy_request", {{"args", get_args(url)}}).ok; };
  auto multi = [&] { return direct.get(url); };
  struct Layer {
    const char* name;
    std::function<bool()> run;
    std::vector<double> times;
  };
  std::vector<Layer> layers = {{"libcurl multi, this thread", multi, {}},
                               {"empty hop to the I/O thread", hop, {}},
                               {"HTTP client", via_client, {}},
                               {"command via dispatcher", command, {}}};
  // MV_BENCH_LAYER=N keeps layer N alone (0-3), for a profiler's eyes.
  if (const char* only = std::getenv("MV_BENCH_LAYER")) {
    // The index wraps modulo the layer count, so "5" keeps layer 1. atoi gives 0 for text that is
    // not a number, keeping layer 0.
    auto keep = std::move(layers[static_cast<size_t>(std::atoi(only)) % layers.size()]);
    layers.clear();
    layers.push_back(std::move(keep));
  }
  // Each layer's first request opens its connection, so connection setup is left out of the timed
  // rounds.
  for (auto& l : layers) l.run();  // warm each one's connection
  // Ten rounds, each our layers request by request and then one curl run over as many URLs.
  constexpr int kRounds = 10;
  int per_round = std::max(1, count / kRounds);
  std::string config = (std::filesystem::temp_directory_path() / "mirevox-bench-layers.txt").string();
  {
    std::ofstream f(config);
    for (int i = 0; i < per_round; ++i) f << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  }
  std::vector<double> theirs;
  double cpu = 0;  // this process's, the server and curl being others
  for (int round = 0; round < kRounds; ++round) {
    double cpu0 = self_cpu();
    for (int i = 0; i < per_round; ++i) {
      // Layers take turns inside each request slot, so drift over time touches all of them alike.
      for (auto& l : layers) {
        auto s = Clock::now();
        if (!l.run()) {
          std::printf("  %s failed\n", l.name);
          return;
        }
        l.times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
      }
    }
    // Only this process's CPU over our layers is summed. Curl's run afterwards falls outside the
    // cpu0 window.
    cpu += self_cpu() - cpu0;
    auto t = curl_times(config, 1, false);
    theirs.insert(theirs.end(), t.begin(), t.end());
  }
  std::filesystem::remove(config);
  std::printf("  (CPU time of this process a round of every layer: %.3f ms)\n",
              cpu * 1000 / static_cast<double>(per_round * kRounds));
  double curl50 = percentile(theirs, 50);
  std::printf("| layer | p50 | p99 | p50 / curl's %.3f ms |\n", curl50);
  for (auto& l : layers) {
    std::printf("| %-28s | %.3f ms | %.3f ms | %.2fx |\n", l.name, percentile(l.times, 50), percentile(l.times, 99),
                percentile(l.times, 50) / curl50);
  }
}

void cancel_bench(Native& native, const std::string& base) {
  std::vector<double> times;
  for (int i = 0; i < 100; ++i) {
    auto channel = std::make_shared<CountingChannel>();
    auto hub = std::make_shared<OneChannelHub>(channel);
    std::string run_id = "bench-cancel-" + std::to_string(i);
    std::promise<mv::Answer> answered;
    auto fut = answered.get_future();
    native.call("proxy_request_stream",
                {{"args", get_args(base + "/idle")}, {"onStream", {{"__mvChannel", 1u}}}, {"runId", run_id}},
                [&answered](mv::Answer a) { answered.set_value(std::move(a)); }, hub);
    // Waiting for the start event ensures the stream is live before the cancel is sent. The timed
    // interval then spans only cancel to the stream's answer.
    channel->wait_started();
    auto t0 = Clock::now();
    // The cancel command's own answer is ignored; the time ends when the stream command answers.
    native.call("proxy_cancel_stream", {{"runId", run_id}}, [](mv::Answer) {});
    // This waits on the stream's answer, not the cancel's.
    fut.wait();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::printf("| cancel to answer (idle stream, 100 runs) | p50 %.3f ms | p99 %.3f ms | max %.3f ms |\n",
              percentile(times, 50), percentile(times, 99), percentile(times, 100));

  int threads_before = thread_count();
  const int kStreams = 200;
  std::vector<std::shared_ptr<CountingChannel>> channels;
  std::atomic<int> answered{0};
  for (int i = 0; i < kStreams; ++i) {
    auto channel = std::make_shared<CountingChannel>();
    channels.push_back(channel);
    native.call("proxy_request_stream",
                {{"args", get_args(base + "/idle")},
                 {"onStream", {{"__mvChannel", 1u}}},
                 {"runId", "bench-idle-" + std::to_string(i)}},
                [&answered](mv::Answer) { ++answered; }, std::make_shared<OneChannelHub>(channel));
  }
  // All 200 streams must be open before the thread count and database timings are taken.
  for (auto& c : channels) c->wait_started();
  int threads_open = thread_count();
  std::vector<double> db;
  for (int i = 0; i < 1000; ++i) {
    auto t0 = Clock::now();
    // Database-lane commands are timed while the 200 streams stay idle, showing whether open
    // streams delay that lane.
    native.call_wait("local_history_list", json::object());
    db.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  // Each cancel is awaited in turn.
  for (int i = 0; i < kStreams; ++i) native.call_wait("proxy_cancel_stream", {{"runId", "bench-idle-" + std::to_string(i)}});
  while (answered.load() < kStreams) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("| %d idle streams | threads %d before, %d while open, %d after | database-lane command p50 %.3f ms p99 %.3f ms |\n",
              kStreams, threads_before, threads_open, thread_count(), percentile(db, 50), percentile(db, 99));
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size_mib = 1024;
  int requests = 10000;
  std::string only = "ablc";
  int repeat = 3;
  // Each flag needs a following value, so a flag given last without one is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--size-mib") == 0) size_mib = std::stoull(argv[++i]);
    if (std::strcmp(argv[i], "--requests") == 0) requests = std::stoi(argv[++i]);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[++i];
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::stoi(argv[++i]);
  }
  // libcurl and the curl child (which inherits this environment) both honour these variables.
  // Removing them keeps traffic on the direct loopback connection.
  for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    unsetenv(v);
  }
  uint16_t port = 0;
  // The server is forked before Native is built, because Native starts threads and the comment on
  // start_server requires that order.
  pid_t server = start_server(port);
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  {
    // Native lives in an inner scope, so it is destroyed before the server is killed.
    Native native;
    if (only.find('a') != std::string::npos) {
      std::printf("## (a) streaming %llu MiB\n", static_cast<unsigned long long>(size_mib));
      // The size in MiB becomes bytes by a shift of 20: 1024 becomes 1073741824.
      stream_bench(native, base, "text", size_mib << 20, repeat);
      stream_bench(native, base, "bin", size_mib << 20, repeat);
    }
    if (only.find('b') != std::string::npos) {
      std::printf("## (b) %d small GETs\n", requests);
      small_bench(native, base, requests);
    }
    if (only.find('l') != std::string::npos) {
      std::printf("## (l) %d small GETs, layer by layer\n", requests);
      layers_bench(native, base, requests);
    }
    if (only.find('c') != std::string::npos) {
      std::printf("## (c) cancellation and idle streams\n");
      cancel_bench(native, base);
    }
  }
  // The server loops forever, so it is ended with SIGKILL and then reaped.
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  return 0;
}
