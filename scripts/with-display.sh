#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) with a window manager, for tests and
# benchmarks on machines without a screen.
set -euo pipefail
# Node.js for what runs inside (e2e tests, benchmarks): the project's own when it has one.
source "$(dirname "${BASH_SOURCE[0]}")/node-env.sh"
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$wm" "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 100); do
  DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm=$!
sleep 0.3
DISPLAY="$display" "$@"
