#pragma once

#include <jsc/jsc.h>

#include "shell/core/page_call.h"

namespace mv::glib {

// The string fields of a call message as WebKit hands it over, each read whole, with its
// length (see page_text). A field that is missing or no string reads as empty. Every value
// taken from the message is let go before this returns: WebKit drops the message's script
// context at its own time.
CallMessage read_call_message(JSCValue* message);

}  // namespace mv::glib
