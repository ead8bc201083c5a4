#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <utility>

namespace mv::glib {

// One owned reference to a GVariant. A floating variant is sunk when adopted, so the
// holder owns it whatever the call it is lent to does: WebKit's calls that take
// arguments neither sink nor free them.
class Variant {
 public:
  Variant() = default;
  static Variant adopt(GVariant* v) { return Variant(v ? g_variant_ref_sink(v) : nullptr); }
  ~Variant() {
    if (v_) g_variant_unref(v_);
  }
  Variant(Variant&& o) noexcept : v_(std::exchange(o.v_, nullptr)) {}
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      if (v_) g_variant_unref(v_);
      v_ = std::exchange(o.v_, nullptr);
    }
    return *this;
  }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  // Lent: valid while this holder lives.
  GVariant* get() const { return v_; }

 private:
  explicit Variant(GVariant* v) : v_(v) {}
  GVariant* v_ = nullptr;
};

// The arguments of the page's delivery function for one channel message: `c` the
// channel, `s` its sequence number, `m` the message text.
Variant delivery_arguments(uint64_t channel_id, uint64_t seq, const std::string& text);

// The arguments of the page's answer function for one call: `k` the key the call's
// message named, `m` the answer's text.
Variant answer_arguments(const std::string& key, const std::string& text);

}  // namespace mv::glib
