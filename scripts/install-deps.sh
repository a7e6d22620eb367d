#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Idempotent: does nothing when every package is present, and refreshes the
# package lists only when something is missing.
set -euo pipefail

build_packages=(
  g++ cmake ninja-build pkg-config ccache
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libboost-system1.81-dev
  libyaml-cpp-dev libspdlog-dev libfmt-dev libssl-dev libsecp256k1-dev libcrypto++-dev
  zlib1g-dev libprotobuf-dev protobuf-compiler
  libimgui-dev libstb-dev libsdl2-dev libx11-dev libsdl2-mixer-dev libgl-dev libopengl-dev
  libfreetype-dev librsvg2-dev libhowardhinnant-date-dev
  fonts-noto-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0 tzdata python3
)

missing=()
for p in "${build_packages[@]}" "${test_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

# msgpack-cxx replaces Boost 1.81 with 1.74; it must never be pulled in.
if dpkg-query -W -f='${Status}' libmsgpack-cxx-dev 2>/dev/null | grep -q 'installed'; then
  echo "libmsgpack-cxx-dev is installed and conflicts with Boost 1.81; remove it." >&2
  exit 1
fi
