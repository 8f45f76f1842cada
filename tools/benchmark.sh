#!/usr/bin/env bash
# The receiver's speed and CPU cost against cat on a flooded pseudo-terminal,
# and its CPU use while idle. Prints figures; sets no pass or fail.
#
#   bash tools/benchmark.sh [MEGABYTES [IDLE_SECONDS]]     (default 8 and 10)
#
# Environment: ZENDREL_BUILD_DIR, the build tree to build and use (default
# build); ZENDREL_BIN, a folder with Zendrel and instrument_sim to use as
# they are.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ -n ${ZENDREL_BIN:-} ]]; then
  bin=$ZENDREL_BIN
else
  build=${ZENDREL_BUILD_DIR:-$root/build}
  source "$root/tools/lib/packages.sh"
  ensure_packages cmake:cmake make:make g++:g++ python3:python3 \
    /usr/src/googletest/CMakeLists.txt:googletest
  build_log=$(mktemp)
  if ! { [[ -f $build/CMakeCache.txt ]] ||
         cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo; } >"$build_log" 2>&1 ||
     ! cmake --build "$build" --target Zendrel instrument_sim -j "$(nproc 2>/dev/null || echo 2)" \
       >>"$build_log" 2>&1; then
    cat "$build_log" >&2
    rm -f "$build_log"
    exit 1
  fi
  rm -f "$build_log"
  bin=$build/bin
fi

exec python3 "$root/tools/bench_receiver.py" "$bin" "${1:-8}" "${2:-10}"
