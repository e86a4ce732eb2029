#!/usr/bin/env bash
# Installs what building, running, testing and benchmarking updesc need, from Debian's archive. A
# user who cannot install is stopped only by what the build needs (the benchmark: by all it runs);
# without an archiver or a tool the run goes on, and the tests that use it skip.
# Usage: scripts/install-deps.sh run|test|package|bench|bench-peers
set -euo pipefail

# libarchive and the three decompressors it is linked with, as static libraries.
library_packages=(libarchive-dev zlib1g-dev libbz2-dev liblzma-dev)
run_packages=(cmake g++ make "${library_packages[@]}" unzip arj lhasa)
# cpack computes the package's Depends with dpkg-shlibdeps (dpkg-dev), which needs file.
package_packages=(cmake g++ make "${library_packages[@]}" dpkg-dev file)
test_packages=("${run_packages[@]}" libgtest-dev zip 7zip libarchive-tools nomarch arc unar
               util-linux dpkg-dev file)
# bench/run.sh: the archivers it times updesc against and its measuring tools, and the compiler
# that reads updesc's archiver settings and builds bench/make_rar.cpp; without a build,
# bench-peers.
peer_packages=(hyperfine zip unzip arj libarchive-tools 7zip unar time valgrind python3 g++)
bench_packages=(cmake make "${library_packages[@]}" "${peer_packages[@]}")

mode=${1:-run}
case $mode in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  bench) wanted=("${bench_packages[@]}") ;;
  bench-peers) wanted=("${peer_packages[@]}") ;;
  *) echo "usage: $0 run|test|package|bench|bench-peers" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# The build's tools and every library it links; the package and the benchmark need all of
# their lists.
needed_by_build() {
  [ "$mode" = run ] || [ "$mode" = test ] || return 0
  case $1 in
    cmake | g++ | make | *lib*-dev) return 0 ;;
    *) return 1 ;;
  esac
}

if [ "$(id -u)" -ne 0 ]; then
  needed=()
  skipped=()
  for package in "${missing[@]}"; do
    if needed_by_build "$package"; then needed+=("$package"); else skipped+=("$package"); fi
  done
  if [ ${#needed[@]} -gt 0 ]; then
    echo "updesc needs these Debian packages: ${needed[*]}" >&2
    echo "install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  without="updesc runs without them"
  [ "$mode" != test ] || without="the tests that use them skip"
  echo "not installed, $without: ${skipped[*]} (sudo apt-get install -y ${skipped[*]})" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
