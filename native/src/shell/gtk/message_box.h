#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/core/message_box.h"

namespace mv::gtk {

// A GtkMessageDialog for `request`, made but not shown; the caller owns it (destroys it).
// A page's text is cut to what a person reads in a box; a message of the program's own is
// shown whole, in the fullest form whose box fits the parent's monitor.
GtkWidget* new_message_box(GtkWindow* parent, const MessageRequest& request, const std::string& title);

}  // namespace mv::gtk
