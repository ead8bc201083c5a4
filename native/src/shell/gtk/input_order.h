#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <deque>

namespace mv::gtk {

// Keeps a click behind the keys typed before it. WebKit hands keys to the page one at a
// time, each after the page has answered the one before, while a click goes straight
// through: when the page is slow, a click into another field lands before the keys still
// queued, and they follow the focus into the wrong field. A pointer press that comes
// after keys waits here, with every input after it, until the page has taken every key.
//
// The page counts the key events it receives (__mvKeysSeen). Two answers in a row that
// show the same count prove nothing is on its way: any key queued when the second was asked
// was sent before it, and the page answers in the order it receives.
class InputOrder {
 public:
  explicit InputOrder(WebKitWebView* view);
  ~InputOrder();
  InputOrder(const InputOrder&) = delete;
  InputOrder& operator=(const InputOrder&) = delete;

  // Lets go of anything held (the page went away or is loading another document).
  void release();

 private:
  static gboolean on_key(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_pointer(GtkWidget*, GdkEvent*, gpointer self);
  static void on_count(GObject*, GAsyncResult*, gpointer self);
  static gboolean on_overdue(gpointer self);

  bool hold(GdkEvent* event);
  void ask();
  bool passed_before(const GdkEventKey* key) const;

  WebKitWebView* view_;
  GCancellable* cancel_ = g_cancellable_new();
  std::deque<GdkEvent*> held_;
  bool keys_unsettled_ = false;  // a key went to the page since it was last seen to have taken all
  bool replaying_ = false;
  double last_count_ = -1;
  guint overdue_ = 0;
  // Keys recently handed to the page: one that comes back is WebKit passing on a key the
  // page left unhandled, and must go through at once.
  struct KeyMark {
    GdkEventType type = GDK_NOTHING;
    guint32 time = 0;
    guint16 code = 0;
  };
  std::array<KeyMark, 32> passed_{};
  size_t next_mark_ = 0;
};

}  // namespace mv::gtk
