#!/usr/bin/env bash
# Builds the Debian package updesc_<version>_<arch>.deb from a release build in build-package/
# and leaves it in the current directory; checks it with lintian when lintian is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-package
"$root/scripts/install-deps.sh" package
cmake -S "$root" --preset package >/dev/null
cmake --build "$build" -j"$(nproc)"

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
