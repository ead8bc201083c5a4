/*
 * Holds a pointer press, and every event after it, while keys sent before it may still be on their
 * way to the page. The key handler notes each key it passes in a ring of recent marks. A press
 * that follows such keys is copied into held_, and ask() polls the page's key count, with a 5 s
 * limit, until two answers agree. release() then replays the copies through GTK with replaying_
 * set, so both handlers let them pass. The destructor cancels any pending query so its answer
 * never reaches a freed object.
 */
#include "shell/gtk/input_order.h"

#include <utility>

namespace mv::gtk {

namespace {
// A page that stops answering lets held input go after this long without an answer.
constexpr guint kOverdueMs = 5000;
constexpr const char* kAskCount = "typeof window.__mvKeysSeen === 'function' ? window.__mvKeysSeen() : -1";

bool is_press(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS;
}
}  // namespace

InputOrder::InputOrder(WebKitWebView* view) : view_(view) {
  // The weak pointer turns view_ null if the view dies first, which ask() and the destructor
  // check.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(view_, "key-press-event", G_CALLBACK(&InputOrder::on_key), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(&InputOrder::on_key), this);
  for (const char* name : {"button-press-event", "button-release-event", "motion-notify-event", "scroll-event"}) {
    g_signal_connect(view_, name, G_CALLBACK(&InputOrder::on_pointer), this);
  }
}

InputOrder::~InputOrder() {
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  if (overdue_) g_source_remove(overdue_);
  for (GdkEvent* event : held_) gdk_event_free(event);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

bool InputOrder::passed_before(const GdkEventKey* key) const {
  for (const KeyMark& mark : passed_) {
    if (mark.type == key->type && mark.time == key->time && mark.code == key->hardware_keycode) return true;
  }
  return false;
}

gboolean InputOrder::on_key(GtkWidget*, GdkEventKey* key, gpointer self_ptr) {
  auto* self = static_cast<InputOrder*>(self_ptr);
  if (self->passed_before(key)) return FALSE;
  if (!self->replaying_ && !self->held_.empty()) {
    self->held_.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(key)));
    return TRUE;
  }
  // Overwrites the oldest of the 32 marks: after slot 31 the next mark goes to slot 0.
  self->passed_[self->next_mark_] = {key->type, key->time, key->hardware_keycode};
  self->next_mark_ = (self->next_mark_ + 1) % self->passed_.size();
  self->keys_unsettled_ = true;
  return FALSE;
}

gboolean InputOrder::on_pointer(GtkWidget*, GdkEvent* event, gpointer self_ptr) {
  auto* self = static_cast<InputOrder*>(self_ptr);
  if (self->replaying_) return FALSE;
  // Once anything is held, motion, scroll and releases queue too, keeping their place behind the
  // press.
  if (!self->held_.empty()) return self->hold(event);
  if (!is_press(event->type) || !self->keys_unsettled_) return FALSE;
  self->hold(event);
  // With -1 no first answer can match, so at least two queries run: counts 7 then 7 release on the
  // second answer; 7, 9, 9 release on the third.
  self->last_count_ = -1;
  self->ask();
  return TRUE;
}

bool InputOrder::hold(GdkEvent* event) {
  held_.push_back(gdk_event_copy(event));
  return true;
}

void InputOrder::ask() {
  if (!view_) {
    release();
    return;
  }
  if (overdue_) g_source_remove(overdue_);
  overdue_ = g_timeout_add(kOverdueMs, &InputOrder::on_overdue, this);
  webkit_web_view_evaluate_javascript(view_, kAskCount, -1, nullptr, nullptr, cancel_, &InputOrder::on_count, this);
}

void InputOrder::on_count(GObject* source, GAsyncResult* result, gpointer self_ptr) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;  // the order keeper is gone
  }
  auto* self = static_cast<InputOrder*>(self_ptr);
  double count = value && jsc_value_is_number(value) ? jsc_value_to_double(value) : -1;
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  if (self->held_.empty()) return;
  // A negative count (no counter on the page, or a failed query) releases too, but leaves keys
  // unsettled so the next press waits again.
  if (count < 0 || count == self->last_count_) {
    self->keys_unsettled_ = count < 0;
    self->release();
    return;
  }
  self->last_count_ = count;
  self->ask();
}

gboolean InputOrder::on_overdue(gpointer self_ptr) {
  auto* self = static_cast<InputOrder*>(self_ptr);
  // Zeroed first: returning G_SOURCE_REMOVE ends this source, and release() must not remove it
  // again.
  self->overdue_ = 0;
  self->release();
  return G_SOURCE_REMOVE;
}

void InputOrder::release() {
  if (overdue_) {
    g_source_remove(overdue_);
    overdue_ = 0;
  }
  last_count_ = -1;
  auto events = std::exchange(held_, {});
  replaying_ = true;
  for (GdkEvent* event : events) {
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  replaying_ = false;
}

}  // namespace mv::gtk
