/*
 * Implements Desktop on GTK: file dialogs, opening an address with its default program, revealing
 * a file in the file manager, and the WebKit version. Dialogs and launching go through
 * on_main_thread. It posts the work to MainQueue and blocks the caller on a future until the
 * work's reply runs, so these methods must be called off the main thread. show_dialog keeps its
 * reply as data on the native dialog and answers at most once from the response signal. The
 * deleters give each GLib allocation a single owner.
 */
#include "shell/gtk/desktop_gtk.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <future>
#include <string>
#include <utility>

#include "shell/gtk/main_queue.h"

namespace mv {
namespace {

// One owner per GLib allocation.
struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GObjectDeleter {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// Runs `start` on the main thread and waits for the one value it hands to its reply.
// Nothing is locked while waiting. A reply dropped unsent (the main loop went away
// first) answers nullopt.
template <class T>
std::optional<T> on_main_thread(std::function<void(std::function<void(T)> reply)> start) {
  // This nullopt becomes DialogOutcome::closed() in run_dialog and "The desktop did not answer" in
  // open_uri.
  if (g_main_context_is_owner(g_main_context_default())) return std::nullopt;  // would wait for itself
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  gtk::MainQueue::get().post([start = std::move(start), promise]() mutable {
    // Copies of the reply share the promise; the last one gone unsent breaks it.
    auto holder = std::make_shared<std::shared_ptr<std::promise<T>>>(std::move(promise));
    start([holder](T value) {
      // Reset after the first value, so a later call on any copy of the reply does nothing instead
      // of throwing promise_already_satisfied.
      if (*holder) {
        (*holder)->set_value(std::move(value));
        holder->reset();
      }
    });
  });
  // A promise destroyed without a value, whether the posted task or every reply copy is dropped,
  // makes get throw future_error.
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

// A glob that matches `ext` after a dot whatever the letter case: "json" -> "*.[jJ][sS][oO][nN]".
// Patterns rather than a custom filter, since the desktop portal understands only those.
std::string case_blind_pattern(const std::string& ext) {
  // A bare "*" is kept so the filter matches every file, names without a dot too.
  if (ext == "*") return "*";
  std::string out = "*.";
  for (const gchar* p = ext.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    gunichar lower = g_unichar_tolower(c), upper = g_unichar_toupper(c);
    char buf[2][8] = {};
    g_unichar_to_utf8(lower, buf[0]);
    g_unichar_to_utf8(upper, buf[1]);
    // "j" has lower "j" and upper "J", giving "[jJ]"; "1" has one case and is copied as it stands.
    if (lower != upper) {
      out += '[';
      out += buf[0];
      out += buf[1];
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out.append(p, static_cast<size_t>(g_utf8_next_char(p) - p));
    }
  }
  return out;
}

struct DialogSpec {
  GtkFileChooserAction action;
  std::string title;
  std::string current_name;
  std::vector<FileFilter> filters;
};

// Keeps what follows the last '/': "docs/a.txt" gives "a.txt", since the save chooser is given a
// name, not a path.
std::string base_name(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// GTK gives the focus to a widget it has only just shown (the location entry Ctrl+L opens in a
// file chooser) before realizing it, and refuses a key event that reaches it first with a
// Gtk-CRITICAL: the release of that very Ctrl+L, or the next key typed quickly. A window's
// focus widget is realized before the window hands it a key.
gboolean realize_key_target(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  // params[0] is the widget the key signal is emitted on; only a realized window's focus widget is
  // realized here.
  auto* target = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (GTK_IS_WINDOW(target) && gtk_widget_get_realized(GTK_WIDGET(target))) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(target));
    if (focus && !gtk_widget_get_realized(focus)) gtk_widget_realize(focus);
  }
  return TRUE;  // stays installed
}

void realize_focus_before_keys() {
  // Emission hooks apply to every widget in the process, so they are added once; the unlocked flag
  // relies on show_dialog running on the main thread.
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const char* name : {"key-press-event", "key-release-event"}) {
    g_signal_add_emission_hook(g_signal_lookup(name, GTK_TYPE_WIDGET), 0, realize_key_target, nullptr, nullptr);
  }
}

// Shows one file chooser; runs on the main thread.
void show_dialog(const DialogSpec& spec, GtkWindow* parent, std::function<void(DialogOutcome)> reply) {
  realize_focus_before_keys();
  const bool save = spec.action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // An empty title falls back to "Save File" or "Open File" by the action.
  const std::string title = !spec.title.empty() ? spec.title : save ? "Save File" : "Open File";
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), parent, spec.action, save ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  if (save) {
    // The chooser asks before replacing an existing file, so a chosen save path may name one.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!spec.current_name.empty()) gtk_file_chooser_set_current_name(chooser, base_name(spec.current_name).c_str());
  }
  for (const auto& f : spec.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, case_blind_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }

  // The reply lives as object data: g_object_set_data_full deletes it with the dialog, whether or
  // not it was called.
  auto* pending = new std::function<void(DialogOutcome)>(std::move(reply));
  g_object_set_data_full(G_OBJECT(native), "mv-reply", pending,
                         [](gpointer data) { delete static_cast<std::function<void(DialogOutcome)>*>(data); });
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* reply = static_cast<std::function<void(DialogOutcome)>*>(
                         g_object_get_data(G_OBJECT(dialog), "mv-reply"));
                     DialogOutcome outcome = DialogOutcome::cancelled();
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
                       GCharPtr filename(gtk_file_chooser_get_filename(chooser));
                       // A chosen item without a local path is reported as invalid_path with its
                       // URI, or "(none)".
                       if (filename) {
                         outcome = DialogOutcome::chosen(filename.get());
                       } else {
                         GCharPtr uri(gtk_file_chooser_get_uri(chooser));
                         outcome = DialogOutcome::invalid_path(std::string("not a local file: ") +
                                                               (uri ? uri.get() : "(none)"));
                       }
                     }
                     // The reply is cleared after its one call, so a second response signal cannot
                     // answer twice.
                     if (reply && *reply) {
                       (*reply)(std::move(outcome));
                       *reply = nullptr;
                     }
                     // Drops the reference gtk_file_chooser_native_new returned.
                     g_object_unref(dialog);
                   }),
                   nullptr);
  // Returns at once; the outcome arrives later through the response handler.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

class GtkDesktop : public Desktop {
 public:
  explicit GtkDesktop(std::function<GtkWindow*()> parent_window) : parent_window_(std::move(parent_window)) {}

  DialogOutcome save_file_dialog(const SaveDialogRequest& request) override {
    return run_dialog({GTK_FILE_CHOOSER_ACTION_SAVE, request.title, request.default_name, request.filters});
  }

  DialogOutcome open_file_dialog(const OpenDialogRequest& request) override {
    return run_dialog({GTK_FILE_CHOOSER_ACTION_OPEN, request.title, {}, request.filters});
  }

  std::optional<std::string> open_uri(const std::string& uri) override {
    // Runs the launch on the main thread; reply receives nullopt on success or the error text.
    auto result = on_main_thread<std::optional<std::string>>([uri](auto reply) {
      // The display's launch context lets the opened program take the focus.
      GObjectPtr<GdkAppLaunchContext> context(
          gdk_display_get_default() ? gdk_display_get_app_launch_context(gdk_display_get_default()) : nullptr);
      // The heap copy is owned by the finish callback's unique_ptr, which frees it after
      // answering.
      auto* pending = new std::function<void(std::optional<std::string>)>(std::move(reply));
      g_app_info_launch_default_for_uri_async(
          uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
          [](GObject*, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::function<void(std::optional<std::string>)>> reply(
                static_cast<std::function<void(std::optional<std::string>)>*>(data));
            GError* raw = nullptr;
            if (g_app_info_launch_default_for_uri_finish(res, &raw)) {
              (*reply)(std::nullopt);
            } else {
              GErrorPtr error(raw);
              (*reply)(std::string(error ? error->message : "Failed to open the address"));
            }
          },
          pending);
    });
    if (!result) return std::string("The desktop did not answer");
    return *result;
  }

  std::optional<std::string> show_in_file_manager(const std::string& path) override {
    // Unlike the other methods this runs on the calling thread, with a synchronous D-Bus call that
    // can block up to kFileManagerTimeoutMs.
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GCharPtr uri(g_file_get_uri(file.get()));
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr bus_error(raw);
    if (bus) {
      // The array ends in nullptr, as the "^as" format needs; the second string is an empty
      // startup id.
      const gchar* uris[] = {uri.get(), nullptr};
      raw = nullptr;
      GVariantPtr answer(g_dbus_connection_call_sync(
          bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs,
          nullptr, &raw));
      GErrorPtr call_error(raw);
      // Any reply counts as shown; no session bus or a failed call falls through to opening the
      // folder.
      if (answer) return std::nullopt;
    }
    // No file manager answers: open the containing folder with its default handler.
    GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
    // A path without a parent, such as "/", opens its own URI.
    GCharPtr folder(g_file_get_uri(parent ? parent.get() : file.get()));
    return open_uri(folder.get());
  }

  // Reports the WebKit library loaded at run time, as "major.minor.micro".
  std::string webview_version() const override {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }

 private:
  static constexpr int kFileManagerTimeoutMs = 10000;

  // The parent window is looked up on the main thread when the dialog is shown, not on the calling
  // thread.
  DialogOutcome run_dialog(DialogSpec spec) {
    auto parent_window = parent_window_;
    auto result = on_main_thread<DialogOutcome>([spec = std::move(spec), parent_window](auto reply) {
      show_dialog(spec, parent_window ? parent_window() : nullptr, std::move(reply));
    });
    // No answer from the main thread reads as the dialog being closed.
    return result ? *result : DialogOutcome::closed();
  }

  std::function<GtkWindow*()> parent_window_;
};

}  // namespace

std::shared_ptr<Desktop> make_gtk_desktop(std::function<GtkWindow*()> parent_window) {
  return std::make_shared<GtkDesktop>(std::move(parent_window));
}

}  // namespace mv
