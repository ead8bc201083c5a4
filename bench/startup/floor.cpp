// The start-up floor: one window with one web view, set up as the program's shell sets up
// its own (software painting, the same environment, window size, custom secure scheme,
// persistent data folder, automation on request), showing a one-line page. What it
// takes to paint and how much memory it holds is what the real program is measured
// against.
//
//   startup_floor [--automation]      (data under $XDG_DATA_HOME/MirevoxFloor)

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

// The served length is sizeof kPage - 1, which leaves out the terminating NUL.
constexpr char kPage[] = "<!doctype html><title>Floor</title><p>Mirevox start-up floor</p>\n";

// This is kept globally so the automation callback can hand back the one existing view.
WebKitWebView* g_view = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
  // The memory stream reads kPage in place with no destroy function, since the array has static
  // storage.
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  // The request holds its own reference to the stream, so ours is dropped here.
  g_object_unref(stream);
}

// Every automation request for a new view gets the single existing view instead.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer) { return g_view; }

// Gives the automation session an application name and version 1.0.0, then routes its view
// requests to automation_view.
void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "MirevoxFloor");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  // The flag is found anywhere among the arguments; other arguments are ignored.
  for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;

  // With overwrite FALSE, a value already set in the environment wins. Setting these before GTK
  // and WebKit start lets the web process inherit them.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // Without a usable display, the program exits with status 101.
  if (!gtk_init_check(&argc, &argv)) return 101;

  std::string base = std::string(g_get_user_data_dir()) + "/MirevoxFloor";
  std::string data = base + "/webview", cache = base + "/webview-cache";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  // The context keeps its own reference to the data manager, so ours can be dropped.
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The "floor" scheme is served by `serve` and treated as secure and CORS-enabled, so the page
  // loads as a secure origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The view takes references to the content manager and settings, so both are unreferenced right
  // after.
  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                        "settings", settings, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                        nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  GdkRGBA background{0.082, 0.086, 0.102, 1.0};
  webkit_web_view_set_background_color(g_view, &background);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "Mirevox floor");
  gtk_window_set_default_size(window, 1200, 760);
  GdkGeometry hints{};
  hints.min_width = 720;
  hints.min_height = 480;
  // Only the minimum-size hint is applied, with 720×480 as the smallest window.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window, FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
  // Destroying the window ends gtk_main, so main returns 0.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The load is queued before the window is shown; painting happens once gtk_main runs.
  webkit_web_view_load_uri(g_view, "floor://localhost/index.html");
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  gtk_main();
  return 0;
}
