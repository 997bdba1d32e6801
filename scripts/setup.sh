#!/usr/bin/env bash
# Installs what the build, the tests (both word widths, sanitizer builds) and the benchmarks
# need, on Debian.
set -euo pipefail
packages=(
  cmake ninja-build g++ gfortran binutils mawk libasan8 libubsan1 libtsan2
  gcc-multilib g++-multilib gfortran-multilib qemu-user
  googletest libgtest-dev libbenchmark-dev libopenblas0-serial libblas3 libblas-dev libblas-test libblis-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
