#!/usr/bin/env bash
# Installs what building, running and testing updesc need, from Debian's archive.
# Usage: scripts/install-deps.sh run|test|package
set -euo pipefail

# libarchive and the three decompressors it is linked with, as static libraries.
library_packages=(libarchive-dev zlib1g-dev libbz2-dev liblzma-dev)
run_packages=(cmake g++ make "${library_packages[@]}" unzip arj lhasa)
# cpack computes the package's Depends with dpkg-shlibdeps (dpkg-dev), which needs file.
package_packages=(cmake g++ make "${library_packages[@]}" dpkg-dev file)
test_packages=("${run_packages[@]}" libgtest-dev zip 7zip libarchive-tools nomarch arc unar
               util-linux dpkg-dev file)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  *) echo "usage: $0 run|test|package" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "updesc needs these Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
