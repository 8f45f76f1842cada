# zendrel_bin_dir TARGET... — sets bin to a folder holding the given
# programs: ZENDREL_BIN as it is, or the build tree ZENDREL_BUILD_DIR (default
# build/), configured and built for those targets, installing what the build
# needs when it is missing. A failed build prints its log and exits.
zendrel_bin_dir() {
  local root build build_log
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  if [[ -n ${ZENDREL_BIN:-} ]]; then
    bin=$ZENDREL_BIN
    return 0
  fi
  build=${ZENDREL_BUILD_DIR:-$root/build}
  source "$root/tools/lib/packages.sh"
  ensure_packages cmake:cmake make:make g++:g++ python3:python3 \
    /usr/src/googletest/CMakeLists.txt:googletest \
    /usr/share/javascript/dygraphs/dygraph.min.js:libjs-dygraphs \
    /usr/include/httplib.h:libcpp-httplib-dev
  build_log=$(mktemp)
  if ! { [[ -f $build/CMakeCache.txt ]] ||
         cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo; } >"$build_log" 2>&1 ||
     ! cmake --build "$build" --target "$@" -j "$(nproc 2>/dev/null || echo 2)" \
       >>"$build_log" 2>&1; then
    cat "$build_log" >&2
    rm -f "$build_log"
    exit 1
  fi
  rm -f "$build_log"
  bin=$build/bin
}
