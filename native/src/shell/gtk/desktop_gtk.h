#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/core/desktop.h"

namespace mv {

// The desktop over GTK and GIO. Dialogs and URI launches run on the main thread and
// the calling worker waits for their one answer; `parent_window` is asked on the main
// thread for the window dialogs belong to (it may answer null).
std::shared_ptr<Desktop> make_gtk_desktop(std::function<GtkWindow*()> parent_window);

}  // namespace mv
