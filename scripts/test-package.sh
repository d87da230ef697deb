#!/usr/bin/env bash
# Installs the Debian package made by `make package` (apt-get brings its declared
# dependencies), runs the demo with the installed tools, checks the man pages and the
# documentation are in place, and removes the package again.
#
#   scripts/test-package.sh [BUILD_DIR]    (needs root)
set -euo pipefail
build_dir=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(hxKobu VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deb=$(ls "$build_dir"/package/hxkobu_"$version"_*.deb)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -q --no-install-recommends "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
trap '$SUDO dpkg --remove hxkobu > /dev/null' EXIT

echo "Declared dependencies: $(dpkg-query -W -f='${Depends}' hxkobu)"
for tool in hxKobuGenPTC hxKobuFur; do
  test "$(command -v "$tool")" = "/usr/bin/$tool"
  test "$("$tool" --version)" = "$tool $version"
  test -f "/usr/share/man/man1/$tool.1"
done
test -f /usr/share/doc/hxkobu/README.md
test -f /usr/share/doc/hxkobu/docs/hxKobuGenPTC.md

KOBU_TOOLS_DIR=/usr/bin "$root/scripts/run-demo.sh" "$build_dir/package-test"
test -s "$build_dir/package-test/demo/demo.png"
echo "The package installs, and the demo runs with the installed tools."
