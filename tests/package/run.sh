#!/usr/bin/env bash
# The packaging check of CI: builds both packages with tools/package.sh, then
# checks them as a user gets them (test_package.py): the .deb unpacked into a
# scratch root, its programs, manual pages and service unit; the Windows zip
# unpacked, its files, and Zendrel.exe under Wine. Installs what it needs with
# apt-get when missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

source "$root/tools/lib/packages.sh"
ensure_packages python3:python3 mandoc:mandoc man:man-db lintian:lintian \
  systemd-analyze:systemd wine:"wine64 wine"

start=$(date +%s)
bash tools/package.sh
echo "Packages built in $(( $(date +%s) - start )) s"

echo "== Package checks"
source "$root/tools/lib/wine.sh"
start_wine "$root/build-pkg-windows"
PYTHONDONTWRITEBYTECODE=1 ZENDREL_DIST="$root/dist" python3 tests/package/test_package.py -v
