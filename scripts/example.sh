#!/usr/bin/env bash
# Builds updesc and runs it on the sample archive, as a board's upload processing would.
# JOBS sets the parallel jobs of the build (default: the CPUs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
cmake -S "$root" --preset release >/dev/null
cmake --build "$root/build" -j"${JOBS:-$(nproc)}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/DEMO.ZIP" "$work/"
cd "$work"
status=0
"$root/build/updesc" DEMO.ZIP DESC.TXT /D /U || status=$?
echo "--- exit status: $status"
if [ -f DESC.TXT ]; then
  echo "--- DESC.TXT (code page 437, shown as UTF-8):"
  iconv -f CP437 -t UTF-8 DESC.TXT | tr -d '\r'
fi
exit "$status"
