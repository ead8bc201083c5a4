#!/usr/bin/env bash
# Engine and allocator settings for the web process, each measured against no setting in the
# same run and in turns: the program is started through a small wrapper that puts the setting
# in its environment, which the web process inherits (the shell's own settings never override
# a value already there).
#
#   bash bench/engine/run.sh <rounds> "<benchmark command>" [setting ...]
#
# A setting is NAME=VALUE pairs separated by spaces; "" (always run first in each round) is no
# setting. The command runs under scripts/with-display.sh with MIREVOX_BIN naming the wrapper.
#   bash bench/engine/run.sh 1 "node bench/memory/run.mjs 300" "JSC_useFTLJIT=0" \
#     "JSC_useDFGJIT=0 JSC_useFTLJIT=0" "Malloc=1 GLIBC_TUNABLES=glibc.malloc.hugetlb=1"
#   BENCH_ONLY=json bash bench/engine/run.sh 2 "node bench/response/run.mjs" "JSC_useFTLJIT=0"
# JSC_dumpOptions=1 as a setting prints the engine options the web process took up.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
binary="${MIREVOX_BIN:-$root/native/out/release/mirevox}"
rounds="$1"
command="$2"
shift 2
settings=("" "$@")
wrappers="$(mktemp -d)"
trap 'rm -rf "$wrappers"' EXIT
for i in "${!settings[@]}"; do
  {
    echo '#!/bin/sh'
    for pair in ${settings[$i]}; do printf 'export %q\n' "$pair"; done
    printf 'exec %q "$@"\n' "$binary"
  } >"$wrappers/$i"
  chmod +x "$wrappers/$i"
done
cd "$root"
for round in $(seq "$rounds"); do
  for i in "${!settings[@]}"; do
    echo "== round $round: ${settings[$i]:-no setting} ($(date -u +%T), load $(cut -d' ' -f1-3 /proc/loadavg))"
    # shellcheck disable=SC2086 # the command is words on purpose
    MIREVOX_BIN="$wrappers/$i" bash scripts/with-display.sh $command || echo "(exit $?)"
  done
done
