/*
 * Decodes message-box requests and bounds the size of an own message's forms. It then works out
 * the layout: it marks each line left to right, derives the room a work area leaves, and picks the
 * fullest form that fits or else a scrolled last one.
 */
#include "shell/core/message_box.h"

#include <algorithm>

namespace mv {
namespace {

// However little room a screen leaves, the scrolled text keeps about three lines.
constexpr int kMinScrollHeight = 60;

std::string too_long(size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

}  // namespace

MessageRequest decode_message(const Args& in) {
  MessageRequest request;
  request.text = in.text("message");
  request.title = in.optional_text("title");
  request.kind = in.optional_text("kind").value_or("info");
  request.ok_cancel = in.optional_text("buttons").value_or("Ok") == "OkCancel";
  request.shorter = in.optional_texts("shorter");
  // Only own messages, which carry shorter forms, get the size bounds; a plain message returns
  // here unchecked.
  if (!request.shorter) return request;
  static const std::string form_bound = "a form of at most " + std::to_string(kMaxFormBytes) + " bytes";
  if (request.shorter->size() > kMaxShorterForms) {
    in.fail("shorter", too_long(request.shorter->size(), "at most " + std::to_string(kMaxShorterForms) + " forms"));
  }
  if (request.text.size() > kMaxFormBytes) in.fail("message", too_long(request.text.size(), form_bound));
  for (const auto& form : *request.shorter) {
    if (form.size() > kMaxFormBytes) in.fail("shorter", too_long(form.size(), form_bound));
  }
  return request;
}

std::string left_to_right_lines(std::string_view text) {
  static constexpr std::string_view kMark = "\xE2\x80\x8E";  // U+200E
  std::string out;
  // Reserves room for one three-byte mark per line: one at the start plus one after each newline,
  // so "a\nb" needs 3 + 6 bytes.
  out.reserve(text.size() + kMark.size() * (1 + std::count(text.begin(), text.end(), '\n')));
  out += kMark;
  for (char c : text) {
    out += c;
    if (c == '\n') out += kMark;
  }
  return out;
}

BoxRoom box_room(int workarea_width, int workarea_height) {
  // For a 1920 by 1080 work area this gives 1920 - 48 = 1872 wide and 1080 - 48 - 40 = 992 high;
  // an area smaller than the margins gives 0, never a negative.
  return {std::max(0, workarea_width - 2 * kBoxMargin), std::max(0, workarea_height - 2 * kBoxMargin - kTitleBarRoom)};
}

FormChoice choose_form(size_t forms, int room_height, const std::function<BoxHeight(size_t)>& measure) {
  BoxHeight last{0, 0};
  for (size_t i = 0; i < forms; ++i) {
    last = measure(i);
    if (last.box <= room_height) return {i, std::nullopt};
  }
  // With no forms nothing was measured, so form 0 is answered without a scroll height.
  if (forms == 0) return {0, std::nullopt};
  // The box less its text is the part that cannot shrink; the text takes what is left.
  int around = last.box - last.text;
  // With last = {900, 800} and room 500, around is 100 and the scroll is 400. With room 120, 20 is
  // below min(800, 60) = 60, so the text keeps 60.
  return {forms - 1, std::max(room_height - around, std::min(last.text, kMinScrollHeight))};
}

}  // namespace mv
