#!/usr/bin/env bash
# ZendrelChart --live: the latency from a record's write to its event at a
# client (median and 99th percentile) at 10 and at 1000 records a second,
# and the server's CPU and memory while idle and under that load. Prints
# figures; sets no pass or fail.
#
#   bash tools/bench_live.sh [SECONDS]     (each phase; default 10)
#
# Environment: ZENDREL_BUILD_DIR, the build tree to build and use (default
# build); ZENDREL_BIN, a folder with ZendrelChart to use as it is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

source "$root/tools/lib/build.sh"
zendrel_bin_dir ZendrelChart

exec python3 "$root/tools/bench_live.py" "$bin" "$@"
