#!/usr/bin/env bash
# Builds the release packages into dist/:
#   zendrel_<version>_amd64.deb    from a Linux build (install prefix /usr)
#   Zendrel-<version>-win64.zip    from a MinGW-w64 build
# Each comes from a tree of its own without tests (build-pkg/,
# build-pkg-windows/), so the development trees are left as they are. Installs
# what it needs with apt-get when missing (as tools/run-tests.sh does).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

source "$root/tools/lib/packages.sh"
ensure_packages cmake:cmake make:make g++:g++ \
  x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64 \
  dpkg-shlibdeps:dpkg-dev dpkg-buildflags:dpkg-dev file:file mandoc:mandoc \
  /usr/share/javascript/dygraphs/dygraph.min.js:libjs-dygraphs pkg-config:pkg-config \
  /usr/include/mosquitto.h:libmosquitto-dev /usr/include/nlohmann/json.hpp:nlohmann-json3-dev \
  /usr/include/httplib.h:libcpp-httplib-dev

mkdir -p dist
rm -f dist/zendrel_*.deb dist/Zendrel-*.zip

# package_tree TREE GENERATOR CMAKE-ARGS... — configures and builds TREE and
# moves the package that CPack makes there into dist/.
package_tree() {
  local tree=$1 generator=$2
  shift 2
  cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDREL_TESTS=OFF "$@" >/dev/null
  cmake --build "$tree" -j "$jobs" >/dev/null
  rm -f "$tree"/*.deb "$tree"/*.zip
  (cd "$tree" && cpack -G "$generator" >/dev/null)
  mv "$tree"/*."${generator,,}" dist/
}

echo "== Debian package"
# Debian's hardening flags (fortified functions, stack protector, PIE,
# read-only relocations bound at start), as dpkg-buildflags gives them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
package_tree build-pkg DEB -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON
echo "== Windows zip"
package_tree build-pkg-windows ZIP -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"

ls -l dist/
