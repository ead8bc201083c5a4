#!/usr/bin/env bash
# Builds the program: the web interface, its asset table and the native executable.
#   scripts/build.sh [release|debug]   -> native/out/<kind>/mirevox
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
mv_require_node
kind="${1:-release}"
case "$kind" in
  release) type=Release ;;
  debug) type=Debug ;;
  *) echo "usage: $0 [release|debug]" >&2; exit 2 ;;
esac
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
cmake -S native -B "native/out/$kind" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DMV_BUILD_APP=ON -DMV_BUILD_TESTS=OFF >/dev/null
ninja -C "native/out/$kind" mirevox
echo "built native/out/$kind/mirevox"
