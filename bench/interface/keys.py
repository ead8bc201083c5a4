# Types a text into the focused window with xdotool's own library, one key every DELAY ms on
# a fixed schedule, and prints the wall-clock time (ms) at which each key was sent, as JSON.
#   python3 bench/interface/keys.py DELAY TEXT
import ctypes
import json
import sys
import time

xdo_lib = ctypes.CDLL("libxdo.so.3")
xdo_lib.xdo_new.restype = ctypes.c_void_p
xdo_lib.xdo_new.argtypes = [ctypes.c_char_p]
xdo_lib.xdo_enter_text_window.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p, ctypes.c_uint]
xdo_lib.xdo_free.argtypes = [ctypes.c_void_p]

delay = float(sys.argv[1]) / 1000.0
text = sys.argv[2]
xdo = xdo_lib.xdo_new(None)
sent = []
start = time.time() + 0.02
for i, ch in enumerate(text):
    due = start + i * delay
    wait = due - time.time()
    if wait > 0:
        time.sleep(wait)
    sent.append(time.time() * 1000.0)
    xdo_lib.xdo_enter_text_window(xdo, 0, ch.encode(), 0)
xdo_lib.xdo_free(xdo)
print(json.dumps(sent))
