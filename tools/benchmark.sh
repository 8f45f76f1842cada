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

source "$root/tools/lib/build.sh"
zendrel_bin_dir Zendrel instrument_sim

exec python3 "$root/tools/bench_receiver.py" "$bin" "${1:-8}" "${2:-10}"
