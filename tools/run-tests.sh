#!/usr/bin/env bash
# Builds both programs and every test, for Linux (build/) and, cross-built with
# MinGW-w64, for 64-bit Windows (build-windows/), and runs all tests: the
# Windows ones under Wine. Installs what it needs with apt-get when missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

source "$root/tools/lib/packages.sh"
ensure_packages cmake:cmake make:make g++:g++ python3:python3 tmux:tmux \
  /usr/src/googletest/CMakeLists.txt:googletest \
  x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64 wine:"wine64 wine" \
  /usr/share/javascript/dygraphs/dygraph.min.js:libjs-dygraphs chromium:chromium \
  mandoc:mandoc lintian:lintian \
  pkg-config:pkg-config /usr/include/mosquitto.h:libmosquitto-dev \
  /usr/include/nlohmann/json.hpp:nlohmann-json3-dev mosquitto:mosquitto \
  mosquitto_sub:mosquitto-clients openssl:openssl faketime:faketime \
  /usr/include/httplib.h:libcpp-httplib-dev

echo "== Linux build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

echo "== Windows build (MinGW-w64)"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows -j "$jobs"

echo "== Linux tests"
status=0
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300 || status=1

echo "== Windows tests under Wine"
source "$root/tools/lib/wine.sh"
start_wine "$root/build-windows"
# Every program started again because Wine failed to start it, and every
# test case run again for a deadlock inside Wine's own process end, is
# listed here, so that they show after a green run too.
export ZENDREL_RELAUNCH_LOG="$root/build-windows/relaunches.log"
: >"$ZENDREL_RELAUNCH_LOG"
ctest --test-dir build-windows -j "$(( jobs < 4 ? jobs : 4 ))" --output-on-failure --timeout 300 || status=1
stop_wine
if [[ -s $ZENDREL_RELAUNCH_LOG ]]; then
  echo "== Started again under Wine: $(wc -l <"$ZENDREL_RELAUNCH_LOG")"
  cat "$ZENDREL_RELAUNCH_LOG"
else
  echo "== Started again under Wine: none"
fi

exit $status
