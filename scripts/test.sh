#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# web unit tests, native tests (plain, address+undefined sanitizers, thread sanitizer
# for the concurrent parts) and the end-to-end suite against the real program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
source scripts/node-env.sh

step() { printf '\n== %s\n' "$*"; }
jobs=$(nproc)

step "web: types and unit tests"
npm run --silent typecheck
npm test --silent

step "native: tests"
# The benchmarks are built here too, so they keep compiling; they are run by hand.
cmake -S native -B native/out/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_BUILD_APP=OFF -DMV_BUILD_BENCH=ON >/dev/null
ninja -C native/out/test
(cd native/out/test && ctest --output-on-failure -j "$jobs")

step "native: tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S native -B native/out/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_BUILD_APP=OFF \
  -DMV_SANITIZE=address,undefined >/dev/null
ninja -C native/out/asan
(cd native/out/asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")

step "native: tests under ThreadSanitizer"
cmake -S native -B native/out/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_BUILD_APP=OFF \
  -DMV_SANITIZE=thread >/dev/null
ninja -C native/out/tsan
(cd native/out/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs")

step "program: release build"
bash scripts/build.sh release

step "end to end: the real program under Xvfb"
MIREVOX_BIN="$root/native/out/release/mirevox" bash scripts/with-display.sh npx vitest run --config vitest.e2e.config.ts

step "all tests passed"
