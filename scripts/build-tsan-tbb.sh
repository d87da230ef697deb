#!/usr/bin/env bash
# Builds the system's oneTBB release from Debian's own source, instrumented with
# ThreadSanitizer, into PREFIX. The packaged library synchronises its workers in code the
# sanitizer cannot see, so every parallel loop would be reported as a race on the scheduler's
# task objects; against an instrumented build only races in our code remain.
# Usage: build-tsan-tbb.sh PREFIX
set -euo pipefail

prefix=$(realpath -m "${1:?usage: build-tsan-tbb.sh PREFIX}")
version=2021.8.0
tarball=onetbb_${version}.orig.tar.xz
# The checksum Debian's bookworm source index gives for this tarball.
md5=b559e6d35363c2e3528346bb38847590

if [ -f "$prefix/lib/cmake/TBB/TBBConfig.cmake" ]; then
  exit 0
fi

installed=$(dpkg-query -W -f='${Version}' libtbb-dev 2>/dev/null || true)
case "$installed" in
  "$version"-*) ;;
  *) echo "libtbb-dev $installed is installed; this script builds $version" >&2; exit 1 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
curl -sSfL -o "$work/$tarball" "http://deb.debian.org/debian/pool/main/o/onetbb/$tarball"
echo "$md5  $work/$tarball" | md5sum -c --quiet -
tar -xf "$work/$tarball" -C "$work"

cmake -S "$work/oneTBB-$version" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DTBB_SANITIZE=thread -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF \
  -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF -DTBB_ENABLE_IPO=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)"
cmake --install "$work/build" >/dev/null
echo "ThreadSanitizer build of oneTBB $version installed in $prefix"
