#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/context.h"
#include "shell/core/message_box.h"

namespace mv::gtk {

class Bridge;
class InputOrder;

// The one window "main" and its web view, over GTK 3 and WebKitGTK. Main thread only.
class Shell {
 public:
  Shell(const AppContext& context, std::filesystem::path data_dir, bool automation);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the web context, the window and the view, and starts loading the start page;
  // the window shows with run(). Answers an error text when the window cannot be made.
  std::optional<std::string> open(std::shared_ptr<Bridge> bridge);
  void run();  // shows the window, then runs until it is destroyed

  WebKitWebView* web_view() const { return view_; }
  GtkWindow* window() const { return window_; }
  bool showing_own_page() const;
  // Shows, un-minimises and focuses the window (a second start asked for it).
  void present();

  // The page's window commands ("minimize", "is_maximized"…); nullopt for an unknown name.
  std::optional<nlohmann::json> window_command(std::string_view name);
  // Shows the page's message box; `done` gets whether it was accepted.
  void message_dialog(const MessageRequest& request, const std::string& title, std::function<void(bool)> done);

  static constexpr const char* kOrigin = "mirevox://localhost/";

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  void request_close();
  std::optional<GdkWindowEdge> edge_at(double x, double y) const;

  const AppContext& context_;
  std::filesystem::path data_dir_;
  bool automation_;
  std::shared_ptr<Bridge> bridge_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool maximized_ = false;
  bool minimized_ = false;
  int last_resize_w_ = 0, last_resize_h_ = 0;
  struct Press {
    guint button = 1;
    double x_root = 0, y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  } last_press_;
  bool edge_cursor_ = false;
  std::unique_ptr<InputOrder> input_order_;
};

}  // namespace mv::gtk
