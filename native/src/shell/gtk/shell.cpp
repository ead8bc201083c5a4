/*
 * Builds the one main window around a WebKit view, serves the page from embedded assets over a
 * custom scheme, and answers the page's window commands. open() must run before run(): it sets
 * bridge_, which every signal handler uses, creates the web context and view, and connects all
 * handlers. Navigation is confined by on_decide_policy and on_create, and the bridge learns of
 * each new document or crashed web process. edge_at lets the view's border start resize drags. The
 * InputOrder's pointer handlers are connected before the shell's own, so they see each event
 * first.
 */
#include "shell/gtk/shell.h"

#include <libsoup/soup.h>

#include <cstdlib>

#include "shell/gtk/bridge.h"
#include "shell/gtk/input_order.h"
#include "shell/gtk/message_box.h"
#include "util/json_write.h"

namespace mv::gtk {
namespace {

// Pointer positions within this many pixels of the view's border show a resize cursor and start a
// resize drag.
constexpr int kResizeEdge = 6;  // px of the window's border that resize it

// A null string answers false, so a URI that WebKit leaves null is never navigable.
bool starts_with(const char* s, std::string_view prefix) { return s && std::string_view(s).starts_with(prefix); }

// Where the page may navigate: its own origin, and inert documents of its own making.
bool navigable(const char* uri) {
  // These are prefix tests only: anything else, such as an http or file URI, is ignored in
  // on_decide_policy.
  return starts_with(uri, Shell::kOrigin) || starts_with(uri, "about:") || starts_with(uri, "data:") ||
         starts_with(uri, "blob:");
}

// Answers a new reference that the caller unrefs, or null when the asset is missing, unreadable or
// not a decodable image.
GdkPixbuf* window_icon(const AppContext& context) {
  const EmbeddedAsset* asset = context.assets.find("/logo192.png");
  if (!asset) return nullptr;
  auto bytes = context.assets.read(*asset);
  if (!bytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  // Both steps must succeed: close is what finishes decoding, and a failed close leaves no usable
  // image.
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader and would go with it at the unref below; the ref keeps it
    // for the caller.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    // Closed on a failed write too, since GdkPixbuf warns about a loader finalized while still
    // open.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

Shell::Shell(const AppContext& context, std::filesystem::path data_dir, bool automation)
    : context_(context), data_dir_(std::move(data_dir)), automation_(automation) {}

Shell::~Shell() {
  // Reset first, so it cancels its pending page query and frees held events; its weak pointer
  // copes with a view that is already destroyed.
  input_order_.reset();
  // Null unless open() ran.
  if (web_context_) g_object_unref(web_context_);
}

// Always answers nullopt here; it reads only the first window config, so context_.windows must not
// be empty.
std::optional<std::string> Shell::open(std::shared_ptr<Bridge> bridge) {
  bridge_ = std::move(bridge);
  const WindowConfig& config = context_.windows.front();

  // Local storage (the page's preferences) persists under the data folder.
  auto data = (data_dir_ / "webview").string();
  auto cache = (data_dir_ / "webview-cache").string();
  // The context keeps its own reference, so ours is dropped right after the context is made.
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // This is the smallest of WebKit's cache models; each asset is sent with no-store anyway.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Every request on the scheme reaches on_scheme_request with this shell as its data, so the
  // shell must outlive the context.
  webkit_web_context_register_uri_scheme(web_context_, "mirevox", &Shell::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Counted secure and CORS-enabled, the page's scheme is a secure context and may fetch from
  // itself.
  webkit_security_manager_register_uri_scheme_as_secure(security, "mirevox");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "mirevox");
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    // Automation is allowed only when asked for; each session is then handed this same view by
    // on_automation_create_view.
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(&Shell::on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start in the top frame only, so the bridge's API exists before the page's
  // own scripts run.
  WebKitUserScript* api = webkit_user_script_new(bridge_->page_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, api);
  webkit_user_script_unref(api);
  // The bridge hooks into the same content manager before the view is created with it.
  bridge_->attach(content);

  WebKitSettings* settings = webkit_settings_new();
  // Developer tools open only when the environment variable is set, whatever its value.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("MIREVOX_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // No swipe navigation, matching the context menu, which drops back and forward too.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Software compositing: the interface is lists, forms and text, and GPU compositing
  // costs some 80 MB of resident memory for nothing a person would see.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "settings", settings, "is-controlled-by-automation",
                                       automation_ ? TRUE : FALSE, nullptr));
  // The view holds its own references to content and settings, so ours are dropped.
  g_object_unref(content);
  g_object_unref(settings);
  GdkRGBA background{0.082, 0.086, 0.102, 1.0};  // the dark theme's page colour, until the page paints
  webkit_web_view_set_background_color(view_, &background);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(config.min_width);
  hints.min_height = static_cast<int>(config.min_height);
  // Only the minimum size is hinted; min_width and min_height come from the config.
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window_, config.decorations);
  gtk_window_set_role(window_, config.label.c_str());
  if (GdkPixbuf* icon = window_icon(context_)) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // Made before the shell connects its own handlers: GTK runs handlers in connection order, so a
  // press that the InputOrder holds (returns TRUE) reaches on_button_press only when replayed.
  input_order_ = std::make_unique<InputOrder>(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&Shell::on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&Shell::on_process_terminated), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&Shell::on_context_menu), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&Shell::on_button_press), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(&Shell::on_motion), this);
  // The view must ask for motion and press events for on_motion and on_button_press to see them.
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&Shell::on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&Shell::on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&Shell::on_window_state), this);
  // Destroying the window ends gtk_main, which is how run() returns.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  // config.url is appended straight after kOrigin to form the start page.
  std::string start = std::string(kOrigin) + config.url;
  webkit_web_view_load_uri(view_, start.c_str());
  return std::nullopt;
}

void Shell::run() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  // Blocks until the window is destroyed.
  gtk_main();
}

// False on about:, data: or blob: documents, which navigable() lets the page open.
bool Shell::showing_own_page() const { return view_ && starts_with(webkit_web_view_get_uri(view_), kOrigin); }

void Shell::present() {
  if (!window_) return;
  gtk_widget_show(GTK_WIDGET(window_));
  // Deiconify first so a minimized window comes back before it is raised.
  gtk_window_deiconify(window_);
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

void Shell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI that does not start with kOrigin fails with NOT_FOUND.
  if (!starts_with(uri, kOrigin)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The two bridge paths are answered before the assets, so an asset at either path would never be
  // served.
  if (path && std::string_view(path) == Bridge::kArgumentsPath) {
    self->bridge_->receive_arguments(request);
    return;
  }
  if (path && std::string_view(path) == Bridge::kUploaderPath) {
    Bridge::serve_uploader(request);
    return;
  }
  // A request with no path is served as the root.
  AssetResponse asset = self->context_.assets.serve(path ? path : "/");
  // g_bytes_new copies the body, so the answer no longer depends on asset outliving this call.
  GBytes* bytes = g_bytes_new(asset.body.data(), asset.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // Passing the stream's length tells WebKit the body's size up front.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  // no-store makes every load come fresh from the embedded assets.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "mirevox://localhost");
  if (asset.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Our references to response, stream and bytes are dropped once the request is finished.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
  // Requests for a new window are always refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    // Navigation to anything navigable() rejects is dropped without a sign to the page.
    if (!navigable(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  // FALSE leaves the decision, including every response decision, to WebKit's default.
  return FALSE;
}

// Null refuses every new view, such as one from window.open.
GtkWidget* Shell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void Shell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document has no listeners yet: the old page's close hold goes with it.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Shell*>(self)->bridge_->reset_page();
}

// After a crash the bridge forgets the page before the reload; TRUE stops further handlers.
gboolean Shell::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<Shell*>(self)->bridge_->reset_page();
  webkit_web_view_reload(view);
  return TRUE;
}

// When emit answers 0, taken as no listener, the window is destroyed at once; otherwise the page
// decides.
void Shell::request_close() {
  // The page owns the close while it listens for it; otherwise the window just closes.
  if (bridge_->emit("mirevox://close-requested", "null") == 0) gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean Shell::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  // TRUE keeps the window open while the page decides; FALSE lets GTK destroy it.
  if (self->bridge_->has_listeners("mirevox://close-requested")) {
    self->bridge_->emit("mirevox://close-requested", "null");
    return TRUE;
  }
  return FALSE;
}

gboolean Shell::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  // Sizes go to the page in device pixels: 800 by 600 at scale 2 is sent as 1600 by 1200.
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
  int w = event->width * scale, h = event->height * scale;
  // Configure also fires on moves; only a change of size is passed on.
  if (w != self->last_resize_w_ || h != self->last_resize_h_) {
    self->last_resize_w_ = w;
    self->last_resize_h_ = h;
    self->bridge_->emit("mirevox://resize",
                        "{\"height\":" + std::to_string(h) + ",\"width\":" + std::to_string(w) + "}");
  }
  return FALSE;
}

gboolean Shell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  // Both flags are read from each new state, so a restore clears them.
  self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

// x and y are in the view's coordinates, and there is no edge while maximized. With an 800 px wide
// view, x = 796 is right since 796 >= 794, and y = 3 is top, giving NORTH_EAST.
std::optional<GdkWindowEdge> Shell::edge_at(double x, double y) const {
  if (maximized_) return std::nullopt;
  int w = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
  int h = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
  bool left = x < kResizeEdge, right = x >= w - kResizeEdge, top = y < kResizeEdge, bottom = y >= h - kResizeEdge;
  // Corners are tested before sides, so a point in both bands resizes diagonally.
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

gboolean Shell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  // Every press is recorded, even one passed to the page, for start_dragging to use later.
  self->last_press_ = {event->button, event->x_root, event->y_root, event->time};
  // Only a single primary press starts a resize; double and triple clicks pass.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    if (auto edge = self->edge_at(event->x, event->y)) {
      gtk_window_begin_resize_drag(self->window_, *edge, static_cast<gint>(event->button),
                                   static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
      // TRUE keeps the press from the page.
      return TRUE;
    }
  }
  return FALSE;
}

gboolean Shell::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  auto edge = self->edge_at(event->x, event->y);
  if (!edge) {
    self->edge_cursor_ = false;
    return FALSE;  // the page sets its own cursor
  }
  // Indexed by the edge's value, so the names follow GdkWindowEdge's order: NW, N, NE, W, E, SW,
  // S, SE.
  static constexpr const char* names[] = {"nw-resize", "n-resize", "ne-resize", "w-resize",
                                          "e-resize",  "sw-resize", "s-resize", "se-resize"};
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), names[*edge]);
  gdk_window_set_cursor(gdk_window, cursor);
  // A theme lacking the name gives a null cursor, which is set as is and not unreffed.
  if (cursor) g_object_unref(cursor);
  self->edge_cursor_ = true;
  // TRUE keeps the motion from the page while the pointer is over a border.
  return TRUE;
}

gboolean Shell::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                gpointer) {
  // Text editing keeps its menu; page navigation (back, reload, open link…) has none.
  if (!webkit_hit_test_result_context_is_editable(hit) && !webkit_hit_test_result_context_is_selection(hit)) {
    // TRUE shows no menu at all.
    return TRUE;
  }
  // Iterates a copy, since removing items alters the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        break;
      default:
        // Every other item, such as navigation or link actions, is removed.
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return FALSE;
}

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Mirevox");
  webkit_application_info_set_version(info, 1, 3, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::on_automation_create_view), self);
}

WebKitWebView* Shell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  // Automation drives the existing view; no second view is ever created.
  return static_cast<Shell*>(self)->view_;
}

// Answers nullopt for an unknown name, a JSON null for a command with nothing to return, and a
// value for each query.
std::optional<nlohmann::json> Shell::window_command(std::string_view name) {
  GtkWidget* widget = GTK_WIDGET(window_);
  if (name == "minimize") {
    gtk_window_iconify(window_);
    return nullptr;
  }
  if (name == "maximize") {
    gtk_window_maximize(window_);
    return nullptr;
  }
  if (name == "unmaximize") {
    gtk_window_unmaximize(window_);
    return nullptr;
  }
  if (name == "toggle_maximize" || name == "internal_toggle_maximize") {
    // Either the tracked flag or GTK's own answer counting as maximized leads to unmaximize.
    if (maximized_ || gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
    return nullptr;
  }
  if (name == "close") {
    // close goes through the page's close listener; destroy below does not.
    request_close();
    return nullptr;
  }
  if (name == "destroy") {
    gtk_widget_destroy(widget);
    return nullptr;
  }
  if (name == "start_dragging") {
    // The move uses the last press recorded by on_button_press; nothing happens while maximized.
    if (!maximized_) {
      gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), static_cast<gint>(last_press_.x_root),
                                 static_cast<gint>(last_press_.y_root), last_press_.time);
    }
    return nullptr;
  }
  if (name == "is_maximized") return maximized_ || gtk_window_is_maximized(window_);
  if (name == "is_minimized") return minimized_;
  if (name == "is_focused") return static_cast<bool>(gtk_window_is_active(window_));
  if (name == "is_visible") return static_cast<bool>(gtk_widget_get_visible(widget));
  if (name == "is_decorated") return static_cast<bool>(gtk_window_get_decorated(window_));
  if (name == "is_resizable") return static_cast<bool>(gtk_window_get_resizable(window_));
  // These are fixed answers: the shell never makes the window fullscreen or always on top.
  if (name == "is_fullscreen") return false;
  if (name == "is_maximizable" || name == "is_minimizable" || name == "is_closable" || name == "is_enabled") {
    return true;
  }
  if (name == "is_always_on_top") return false;
  if (name == "title") return std::string(gtk_window_get_title(window_));
  if (name == "scale_factor") return gtk_widget_get_scale_factor(widget);
  if (name == "inner_size" || name == "outer_size") {
    // Device pixels, as in on_configure; inner and outer answers are the same.
    int w = 0, h = 0, scale = gtk_widget_get_scale_factor(widget);
    gtk_window_get_size(window_, &w, &h);
    return nlohmann::json{{"width", w * scale}, {"height", h * scale}};
  }
  // The position is scaled the same way.
  if (name == "inner_position" || name == "outer_position") {
    int x = 0, y = 0, scale = gtk_widget_get_scale_factor(widget);
    gtk_window_get_position(window_, &x, &y);
    return nlohmann::json{{"x", x * scale}, {"y", y * scale}};
  }
  return std::nullopt;
}

void Shell::message_dialog(const MessageRequest& request, const std::string& title, std::function<void(bool)> done) {
  GtkWidget* dialog = new_message_box(window_, request, title);
  // This heap copy is freed by the destroy notify when the handler goes, which happens when the
  // dialog is destroyed.
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* cb = static_cast<std::function<void(bool)>*>(data);
        (*cb)(response == GTK_RESPONSE_OK);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      callback, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  // Shown without running it: the call returns at once, and done runs later from the response
  // handler.
  gtk_widget_show(dialog);
}

}  // namespace mv::gtk
