#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/args.h"

namespace mv {

// What plugin:dialog|message asks the shell's box to show.
struct MessageRequest {
  std::string text;
  std::optional<std::string> title;
  std::string kind = "info";  // "info", "warning" or "error"
  bool ok_cancel = false;
  // Set only for a message of the program's own (empty when it has no shorter form): the
  // same message in shorter forms, fullest first. Such a message is shown whole, never cut.
  std::optional<std::vector<std::string>> shorter;

  bool own() const { return shorter.has_value(); }
};

// An own message's forms are laid out whole, some of them more than once: a form is a report
// of a few kilobytes, and these bounds keep a runaway one from holding the window.
inline constexpr size_t kMaxShorterForms = 8;
inline constexpr size_t kMaxFormBytes = 64 * 1024;

// Throws ArgError with the bridge's text for a malformed or oversized request.
MessageRequest decode_message(const Args& in);

// An own message's text with a left-to-right mark at the start of each of its lines (the page
// ends a line with "\n", and turns any other line end in a name into a space). Pango gives a
// line the direction of its first letter, isolates or not: a line that opens with a name in
// Hebrew would otherwise be laid out right to left, the program's words turned around it and
// aligned right.
std::string left_to_right_lines(std::string_view text);

// The room a box may take on a monitor's work area: less a margin on each side, and less the
// window manager's title bar above it, which is not known before the box is mapped.
struct BoxRoom {
  int width;
  int height;
};
inline constexpr int kBoxMargin = 24;
inline constexpr int kTitleBarRoom = 40;
BoxRoom box_room(int workarea_width, int workarea_height);

// One form's box, laid out at the box's width: its whole height and its text's part of it.
struct BoxHeight {
  int box;
  int text;
};

// Which form the box shows, and whether its text needs a scrolled area of that height.
struct FormChoice {
  size_t form;
  std::optional<int> scroll_height;
  bool operator==(const FormChoice&) const = default;
};

// The first of `forms` forms (fullest first) whose box is no taller than `room_height`;
// `measure` lays one out and is asked in order, up to the one chosen. When none fits, the
// last, its text scrolled in what the rest of its box leaves of the room.
FormChoice choose_form(size_t forms, int room_height, const std::function<BoxHeight(size_t)>& measure);

}  // namespace mv
