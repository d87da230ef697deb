#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, skipping
# everything already present. Safe to run repeatedly; needs root on a fresh machine.
set -euo pipefail

packages=(
  build-essential cmake pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-program-options-dev libboost-filesystem-dev libboost-dev
  libtbb-dev libhdf5-dev libopenexr-dev libimath-dev libtiff-dev liblodepng-dev
  zlib1g-dev libpugixml-dev libnanoflann-dev libkseexpr-dev libosd-dev
  libxxhash-dev libtinyobjloader-dev nlohmann-json3-dev help2man
  python3-h5py python3-numpy hdf5-tools clang-format git
)
# The fuzz targets (`make fuzz`) need clang and its libFuzzer runtime.
if [ "${KOBU_FUZZ_DEPS:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
