#!/usr/bin/env bash
# Installs what building, running, testing and benchmarking updesc need, from Debian's archive. A
# user who cannot install is stopped only by what the build needs (the benchmark: by all it runs);
# a missing archiver or tool is named with the upload types that then get no FILE_ID.DIZ, and the
# tests that use it skip.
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

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'
}

missing=()
for package in "${wanted[@]}"; do
  installed "$package" || missing+=("$package")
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

# The Debian packages of each type's archivers (driver/archive_types.cpp) that unpack it: where
# none is installed, an upload of the type that holds a FILE_ID.DIZ ends with "Compression Error!".
# Debian's 7-Zip reads no RAR; of the RARs, bsdtar unpacks RAR 1.5 and 2.0 data into other bytes
# and no solid RAR 1.5 to 4, unar only the first member of a solid RAR 5; unar reads a .TAR.Z but
# no .TAZ.
type_archivers=(
  "ZIP:unzip 7zip p7zip-full libarchive-tools"
  "ARJ:arj 7zip p7zip-full"
  "LZH:lhasa libarchive-tools 7zip p7zip-full"
  "ARC:nomarch arc unar"
  "PAK:nomarch arc unar"
  "ZOO:unar"
  "7Z:7zip p7zip-full libarchive-tools unar"
  "RAR 1.5/2.0:unar"
  "solid RAR 1.5 to 4:unar"
  "RAR 2.9 to 4:unar libarchive-tools"
  "RAR 5:libarchive-tools unar"
  "solid RAR 5:libarchive-tools"
  "TAR:libarchive-tools 7zip p7zip-full unar"
  "compressed TAR:libarchive-tools unar"
  "TAZ:libarchive-tools"
)
# Kinds named together when all of them are lost: "NAME=KIND|KIND...", in this order.
kind_groups=(
  "RAR 5=RAR 5|solid RAR 5"
  "RAR 1.5 to 4=RAR 1.5/2.0|solid RAR 1.5 to 4|RAR 2.9 to 4"
  "RAR=RAR 1.5 to 4|RAR 5"
  "compressed TAR=compressed TAR|TAZ"
)

# The lost kinds of the array named $1, each group whose kinds are all among them named once, in
# the place of its first kind.
group_kinds() {
  local -n kinds=$1
  local group members member kind joined grouped
  for group in "${kind_groups[@]}"; do
    IFS='|' read -ra members <<<"${group#*=}"
    joined="|$(IFS='|' && echo "${kinds[*]}")|"
    for member in "${members[@]}"; do
      [[ $joined == *"|$member|"* ]] || continue 2
    done
    grouped=()
    for kind in "${kinds[@]}"; do
      if [ "$kind" = "${members[0]}" ]; then
        grouped+=("${group%%=*}")
      elif [[ "|${group#*=}|" != *"|$kind|"* ]]; then
        grouped+=("$kind")
      fi
    done
    kinds=("${grouped[@]}")
  done
}

# The types that have no archiver left without the package $1 ("ARC, PAK or ZOO"), if any.
types_lost_without() {
  local entry type packages package lost=()
  for entry in "${type_archivers[@]}"; do
    type=${entry%%:*}
    read -ra packages <<<"${entry#*:}"
    [[ " ${packages[*]} " == *" $1 "* ]] || continue
    for package in "${packages[@]}"; do
      [ "$package" = "$1" ] || ! installed "$package" || continue 2
    done
    lost+=("$type")
  done
  [ ${#lost[@]} -eq 0 ] || group_kinds lost
  local i text=""
  for i in "${!lost[@]}"; do
    if [ "$i" -eq 0 ]; then
      text=${lost[i]}
    elif [ "$i" -eq $((${#lost[@]} - 1)) ]; then
      text+=" or ${lost[i]}"
    else
      text+=", ${lost[i]}"
    fi
  done
  echo "$text"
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
  what="not installed"
  [ "$mode" != test ] || what+=", the tests that use them skip"
  echo "$what: ${skipped[*]} (sudo apt-get install -y ${skipped[*]})" >&2
  for package in "${skipped[@]}"; do
    types=$(types_lost_without "$package")
    [ -z "$types" ] || echo "without $package, no FILE_ID.DIZ is read from $types uploads" >&2
  done
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
