#!/usr/bin/env bash
# Builds the Debian package updesc_<version>_<arch>.deb from a release build in build-package/
# and leaves it in the current directory; checks it with lintian when lintian is installed.
# With "install" it then installs the package with apt: as root directly, otherwise through sudo.
# Usage: scripts/package.sh [install]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-package
case ${1:-} in
  '' | install) ;;
  *) echo "usage: $0 [install]" >&2; exit 2 ;;
esac
"$root/scripts/install-deps.sh" package
cmake -S "$root" --preset package >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"

# cpack packs into a folder of its own, so the one .deb there is this run's.
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B "$build/deb" >/dev/null)
debs=("$build"/deb/updesc_*.deb)
deb=$PWD/$(basename "${debs[0]}")
mv "${debs[0]}" "$deb"
echo "package: $deb"

if command -v lintian >/dev/null; then
  # lintian fails on errors; its warnings are printed.
  lintian --info "$deb"
  echo "lintian: no errors"
fi

[ "${1:-}" = install ] || exit 0
if [ "$(id -u)" -eq 0 ]; then
  apt-get install -y "$deb"
elif command -v sudo >/dev/null; then
  sudo apt-get install -y "$deb"
else
  echo "installing needs root: apt-get install $deb (as root)" >&2
  exit 1
fi
