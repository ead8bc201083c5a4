# Prints, as JSON, the message box a program shows, read through AT-SPI as a screen reader
# reads it: the text its label holds, where the label and the box lie on the screen, and
# whether the label sits in a scrolled area; with "chars", where each of its characters lies.
#   /usr/bin/python3 read_box.py PID WAIT HANG [chars]
# Waits up to WAIT seconds for a box with a label to show (0: looks once), and up to HANG
# seconds for any one answer of the program; prints {"found": false} when no box showed, with
# "app" false when the program itself was not on its accessibility bus (nothing could be read).
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402



def rect(accessible):
    r = accessible.get_extents(Atspi.CoordType.SCREEN)
    return {"x": r.x, "y": r.y, "width": r.width, "height": r.height}


def chars_of(label):
    """Each character of the label's text with its box on the screen, in the text's order."""
    text = Atspi.Text.get_text(label, 0, -1)
    out = []
    for offset, char in enumerate(text):
        r = Atspi.Text.get_character_extents(label, offset, Atspi.CoordType.SCREEN)
        out.append({"char": char, "x": r.x, "y": r.y, "width": r.width, "height": r.height})
    return out


def showing(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.SHOWING)


def descendants(accessible):
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def the_app(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue  # another program that left the bus while it was listed
    return None


def apps_seen():
    """The programs on the bus, for a reader told the program is not there."""
    desktop = Atspi.get_desktop(0)
    seen = []
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            seen.append(f"{app.get_name()} ({app.get_process_id()})")
        except GLib.Error as err:
            seen.append(f"? ({err.message})")
    return seen


def read(pid, chars):
    app = the_app(pid)
    if app is None:
        return {"found": False, "app": False}
    for i in range(app.get_child_count()):
        box = app.get_child_at_index(i)
        # A message box is an alert; a file chooser is not.
        if box is None or box.get_role() != Atspi.Role.ALERT or not showing(box):
            continue
        labels = [a for a in descendants(box) if a.get_role() == Atspi.Role.LABEL and showing(a)]
        if not labels:
            continue
        label = labels[0]
        scrolled = False
        parent = label.get_parent()
        while parent is not None and parent != box:
            scrolled = scrolled or parent.get_role() == Atspi.Role.SCROLL_PANE
            parent = parent.get_parent()
        buttons = [a.get_name() for a in descendants(box) if a.get_role() == Atspi.Role.PUSH_BUTTON and showing(a)]
        seen = {
            "found": True,
            "app": True,
            "text": Atspi.Text.get_text(label, 0, -1),
            "label": rect(label),
            "scrolled": scrolled,
            "buttons": buttons,
        }
        if chars:
            seen["chars"] = chars_of(label)
        return seen
    return {"found": False, "app": True}


def main():
    pid, wait, hang = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
    chars = sys.argv[4:] == ["chars"]
    # A call into a busy program waits for it: only a hang should end one.
    Atspi.set_timeout(int(hang * 1000), int(hang * 1000))
    deadline = time.monotonic() + wait
    seen = {"found": False, "app": False}
    while True:
        try:
            seen = read(pid, chars)
        except GLib.Error:
            pass  # the box closed or changed while it was read: read again
        if seen["found"] or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if not seen.get("app"):
        print(f"pid {pid} not among: {', '.join(apps_seen()) or 'none'}", file=sys.stderr)
    print(json.dumps(seen))


main()
