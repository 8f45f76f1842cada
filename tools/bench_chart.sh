#!/usr/bin/env bash
# ZendrelChart on logs of 10 000, 100 000 and 1 000 000 records: records
# parsed per second, page size and the time the page takes to draw in
# headless Chromium. Prints figures; sets no pass or fail.
#
#   bash tools/bench_chart.sh [RECORDS...]     (default 10000 100000 1000000)
#
# Environment: ZENDREL_BUILD_DIR, the build tree to build and use (default
# build); ZENDREL_BIN, a folder with ZendrelChart to use as it is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

source "$root/tools/lib/build.sh"
zendrel_bin_dir ZendrelChart
source "$root/tools/lib/packages.sh"
ensure_packages chromium:chromium

exec python3 "$root/tools/bench_chart.py" "$bin" "$@"
