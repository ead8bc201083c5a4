#include "shell/glib/variant.h"

namespace mv::glib {

Variant delivery_arguments(uint64_t channel_id, uint64_t seq, const std::string& text) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "c", g_variant_new_double(static_cast<double>(channel_id)));
  g_variant_builder_add(&b, "{sv}", "s", g_variant_new_double(static_cast<double>(seq)));
  g_variant_builder_add(&b, "{sv}", "m", g_variant_new_string(text.c_str()));
  return Variant::adopt(g_variant_builder_end(&b));
}

}  // namespace mv::glib
