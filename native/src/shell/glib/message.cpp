/*
 * Reads the six string fields of a page's call message out of a JSCValue into a CallMessage. Each
 * field goes through read_text. It hands page_text three things: the field's full UTF-8, its
 * JavaScript length and a callback that asks the string for its toWellFormed form. Every JSCValue
 * taken along the way is released by its ValuePtr before read_call_message returns.
 */
#include "shell/glib/message.h"

#include <memory>

namespace mv::glib {

namespace {

struct ValueUnref {
  void operator()(JSCValue* v) const { g_object_unref(v); }
};
using ValuePtr = std::unique_ptr<JSCValue, ValueUnref>;

struct BytesUnref {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};

// All of the string's UTF-8, zero bytes too: jsc_value_to_string's C string ends at the first.
std::string utf8_of(JSCValue* string) {
  std::unique_ptr<GBytes, BytesUnref> bytes(jsc_value_to_string_as_bytes(string));
  gsize size = 0;
  const void* data = bytes ? g_bytes_get_data(bytes.get(), &size) : nullptr;
  return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// A missing or non-string property yields an empty PageText; a length that is absent or not a
// number counts as 0 units.
PageText read_text(JSCValue* message, const char* name) {
  ValuePtr value(jsc_value_object_get_property(message, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  ValuePtr length(jsc_value_object_get_property(value.get(), "length"));
  double units = length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
  // The callback captures value by reference, so it is only usable while this call to page_text
  // runs.
  return page_text(utf8_of(value.get()), static_cast<size_t>(units), [&]() -> std::optional<std::string> {
    ValuePtr mended(jsc_value_object_invoke_method(value.get(), "toWellFormed", G_TYPE_NONE));
    if (!mended || !jsc_value_is_string(mended.get())) return std::nullopt;
    return utf8_of(mended.get());
  });
}

}  // namespace

CallMessage read_call_message(JSCValue* message) {
  // A null or non-object message gives a default CallMessage, all six fields empty.
  if (!message || !jsc_value_is_object(message)) return {};
  return CallMessage{read_text(message, "q"), read_text(message, "c"), read_text(message, "t"),
                     read_text(message, "s"), read_text(message, "a"), read_text(message, "h")};
}

}  // namespace mv::glib
