#include "shell/glib/variant.h"

namespace mv::glib {

namespace {

// A GVariant string must be UTF-8: an invalid byte would make g_variant_new_string fail,
// so such a text goes with U+FFFD in its place.
GVariant* text_variant(const std::string& text) {
  if (g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return g_variant_new_string(text.c_str());
  }
  return g_variant_new_take_string(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
}

}  // namespace

Variant delivery_arguments(uint64_t channel_id, uint64_t seq, const std::string& text) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "c", g_variant_new_double(static_cast<double>(channel_id)));
  g_variant_builder_add(&b, "{sv}", "s", g_variant_new_double(static_cast<double>(seq)));
  g_variant_builder_add(&b, "{sv}", "m", text_variant(text));
  return Variant::adopt(g_variant_builder_end(&b));
}

Variant answer_arguments(const std::string& key, const std::string& text) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "k", text_variant(key));
  g_variant_builder_add(&b, "{sv}", "m", text_variant(text));
  return Variant::adopt(g_variant_builder_end(&b));
}

}  // namespace mv::glib
