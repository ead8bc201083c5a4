#include "app.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app_state.h"
#include "commands/commands.h"
#include "db/database.h"
#include "http/client_choice.h"
#include "http/io_loop.h"
#include "http/tls_store.h"
#include "shell/core/context.h"
#include "shell/core/dispatch.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/desktop_gtk.h"
#include "shell/gtk/shell.h"
#include "shell/gtk/single_instance.h"
#include "util/data_dir.h"

namespace mv {
namespace {

constexpr int kStartupFailure = 101;

[[noreturn]] void fail(const std::string& message) {
  std::cerr << message << std::endl;
  std::_Exit(kStartupFailure);
}

// The context is built on a thread of its own with a generous stack.
AppContext build_context_on_big_stack() {
  struct Job {
    std::optional<AppContext> context;
    std::string error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  auto body = +[](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    pthread_setname_np(pthread_self(), "context");
    try {
      j->context.emplace(build_context(embedded_assets()));
    } catch (const std::exception& e) {
      j->error = e.what();
    }
    return nullptr;
  };
  int rc = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.context) fail("the generated application context panicked during creation: " + job.error);
  return std::move(*job.context);
}

std::shared_ptr<http::Client> make_client(const char* name, http::ClientOptions options) {
  try {
    return std::make_shared<http::Client>(options);
  } catch (const std::exception& e) {
    fail(std::string("failed to build the ") + name + ": " + e.what());
  }
}

}  // namespace

void run(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") automation = true;
  }

  // 1-2. The data folder, private to the user: it holds credentials.
  std::filesystem::path data_dir = app_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec || !std::filesystem::is_directory(data_dir)) {
    fail("create app data dir " + data_dir.string() + ": " + (ec ? ec.message() : "not a directory"));
  }
  chmod(data_dir.c_str(), 0700);

  // 3. The one start-up line.
  std::cout << "[Mirevox] App data directory (legacy parity: %APPDATA%\\MirevoxApp): " << data_dir.string()
            << std::endl;

  // 4-7. The database and the two shared HTTP clients (the TLS library; the CA store comes later)
  // are made on a thread of their own while GTK and WebKit start, and joined before
  // the first command can be served. A failure there still ends start-up with its
  // message and 101 before any window shows.
  auto state = std::make_shared<AppState>();
  state->data_dir = data_dir;
  state->db_path = data_dir / "db.sqlite";
  std::thread preparing([state] {
    pthread_setname_np(pthread_self(), "start-up");
    auto opened = db::open_database(state->db_path);
    if (auto* err = std::get_if<std::string>(&opened)) {
      fail("database init (" + state->db_path.string() + "): " + *err);
    }
    state->conn = std::move(std::get<db::Connection>(opened));
    state->http = make_client("HTTP client", http::shared_client_options());
    state->http_stream = make_client("streaming HTTP client", http::shared_streaming_client_options());
  });
  // Joined before anything else can end start-up, so its failures keep their place first.
  auto prepared = [&preparing] {
    if (preparing.joinable()) preparing.join();
  };

  // One running copy: a second start hands over and ends.
  const AppContext context = build_context_on_big_stack();
  gtk::SingleInstance single;
  if (single.hand_over_or_claim(gtk::SingleInstance::socket_path(context.identifier, data_dir.string()), argc,
                                argv)) {
    prepared();
    std::cout.flush();
    std::_Exit(0);
  }

  // The web view paints in software (see the shell): without these WebKit still brings
  // up a GL stack in both of its processes, some 40 MB of memory that paints nothing.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) {
    prepared();
    fail("Failed to setup app: cannot open the display");
  }

  TaskQueue workers("worker", std::max(4u, std::thread::hardware_concurrency()));
  TaskQueue database("database", 1);
  // Transfer commands run on the HTTP I/O thread, which the clients above bring up.
  auto io = std::make_shared<std::shared_ptr<http::IoLoop>>();
  Dispatcher dispatcher(command_table(), workers, database, [io](std::function<void()> task) {
    (*io)->post(std::move(task));
  });

  gtk::Shell shell(context, data_dir, automation);
  auto desktop = make_gtk_desktop([&shell] { return shell.window(); });
  auto bridge = std::make_shared<gtk::Bridge>(shell, context, dispatcher, state, desktop);
  if (auto error = shell.open(bridge)) {
    prepared();
    fail("Failed to setup app: " + *error);
  }
  // The CA store is read once the start page has loaded: read beside GTK's start, it held
  // that start back by some 200 ms. A verifying request made sooner waits for it.
  g_signal_connect(shell.web_view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) http::start_reading_system_ca_store();
                   }),
                   nullptr);
  // No command is served before the loop runs.
  prepared();
  *io = http::IoLoop::acquire();
  single.listen([&shell](std::vector<std::string>, std::string) { shell.present(); });
  shell.run();

  // Nothing of ours runs at exit: unanswered tasks end with the process.
  std::cout.flush();
  std::_Exit(0);
}

}  // namespace mv
