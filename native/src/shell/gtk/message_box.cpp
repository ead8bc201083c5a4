#include "shell/gtk/message_box.h"

#include <algorithm>
#include <vector>

#include "util/text.h"

namespace mv::gtk {
namespace {

// An own message is mostly lines of a report: a line may run to about this many characters
// before it wraps, where GTK's box would wrap at 60.
constexpr int kOwnLineChars = 100;

// The box's labels wrap a long run without spaces (a token, a line of base64) too, instead of
// making the box wider than the screen. Answers the first, which holds the message.
GtkWidget* wrap_labels(GtkMessageDialog* dialog) {
  GtkWidget* first = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
  for (GList* l = children; l; l = l->next) {
    if (!GTK_IS_LABEL(l->data)) continue;
    gtk_label_set_line_wrap_mode(GTK_LABEL(l->data), PANGO_WRAP_WORD_CHAR);
    if (!first) first = GTK_WIDGET(l->data);
  }
  g_list_free(children);
  return first;
}

GdkRectangle workarea_of(GtkWindow* parent) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(parent));
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(parent));
  GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The label's text moved into a scrolled area of that height, in the label's place.
void scroll_label(GtkWidget* label, int height) {
  GtkWidget* area = gtk_widget_get_parent(label);
  g_object_ref(label);  // held across the move: the area lets go of it
  gtk_container_remove(GTK_CONTAINER(area), label);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_NONE);
  // A scroll bar in view says there is more below; an overlaid one shows only once it moves.
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), height);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), height);
  // Without it the area asks for no width, and the box would wrap the text narrow.
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_container_add(GTK_CONTAINER(scrolled), label);
  g_object_unref(label);
  if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scrolled)); GTK_IS_VIEWPORT(viewport)) {
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
  }
  gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);  // the area sinks it
  gtk_box_reorder_child(GTK_BOX(area), scrolled, 0);
  gtk_widget_show_all(scrolled);
}

// Lays each form out in the box, as GTK will when it shows it, until one fits the monitor.
void fit_own_message(GtkWindow* parent, GtkWidget* dialog, GtkWidget* label, const MessageRequest& request) {
  std::vector<std::string> forms{left_to_right_lines(text::to_valid_utf8(request.text))};
  for (const auto& form : *request.shorter) forms.push_back(left_to_right_lines(text::to_valid_utf8(form)));
  GdkRectangle area = workarea_of(parent);
  BoxRoom room = box_room(area.width, area.height);
  gtk_label_set_max_width_chars(GTK_LABEL(label), kOwnLineChars);
  std::vector<int> widths(forms.size(), 0);
  FormChoice choice = choose_form(forms.size(), room.height, [&](size_t i) {
    gtk_label_set_text(GTK_LABEL(label), forms[i].c_str());
    int box_natural = 0, text_natural = 0;
    gtk_widget_get_preferred_width(dialog, nullptr, &box_natural);
    gtk_widget_get_preferred_width(label, nullptr, &text_natural);
    // The box as wide as its text asks, up to the room there is; the text takes what the rest
    // of the box leaves of that.
    int width = std::min(box_natural, room.width);
    int text_width = std::max(1, width - (box_natural - text_natural));
    int box_height = 0, text_height = 0;
    gtk_widget_get_preferred_height_for_width(dialog, width, nullptr, &box_height);
    gtk_widget_get_preferred_height_for_width(label, text_width, nullptr, &text_height);
    widths[i] = width;
    return BoxHeight{box_height, text_height};
  });
  gtk_label_set_text(GTK_LABEL(label), forms[choice.form].c_str());
  if (choice.scroll_height) scroll_label(label, *choice.scroll_height);
  gtk_window_set_default_size(GTK_WINDOW(dialog), widths[choice.form], -1);
}

}  // namespace

GtkWidget* new_message_box(GtkWindow* parent, const MessageRequest& request, const std::string& title) {
  const std::string& kind = request.kind;
  GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  if (request.ok_cancel && kind == "info") type = GTK_MESSAGE_QUESTION;
  // Laying out megabytes of text would hold the window for a minute, and nobody reads it in a
  // box: a page's text shows its start. The program's own are bounded when they are decoded.
  std::string shown = request.own() ? std::string() : text::cut_for_display(request.text, 1500, 24);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                             request.ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", shown.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text::to_valid_utf8(text::cut(title, 200)).c_str());
  GtkWidget* label = wrap_labels(GTK_MESSAGE_DIALOG(dialog));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);  // Enter accepts, as in a browser
  if (request.own() && label) {
    fit_own_message(parent, dialog, label, request);
  } else {
    gtk_window_set_default_size(GTK_WINDOW(dialog), 380, -1);
  }
  return dialog;
}

}  // namespace mv::gtk
