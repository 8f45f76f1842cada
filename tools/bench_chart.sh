#!/usr/bin/env bash
# ZendrelChart on logs of 1 million and 10 million records and on a 1 GB
# log: records read per second, the run's peak memory (resident set), page
# size and the time the page takes to draw in headless Chromium. Prints
# figures; sets no pass or fail. Not part of the tests: it writes about
# 1.5 GB of logs into the temporary folder and takes minutes.
#
#   bash tools/bench_chart.sh [SIZE...]     (default 1M 10M 1GB; 100000, 500MB...)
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
