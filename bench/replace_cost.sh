#!/usr/bin/env bash
# Builds bench/replace_cost.cpp against the release support library of build-bench (bench/run.sh
# makes it) and runs it in WORK (default /tmp/updesc-replace-cost): what the private directory,
# the fsyncs and the rename cost a run. ROUNDS (1000) sets the rounds per figure.
set -euo pipefail
SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$SCRIPT_DIR/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-/tmp/updesc-replace-cost}
[[ -f $BUILD/libsupport.a ]] || cmake --build "$BUILD" --target support > /dev/null
mkdir -p "$WORK"
g++ -std=c++20 -O2 -flto -I"$ROOT" "$SCRIPT_DIR/replace_cost.cpp" "$BUILD/libsupport.a" \
  -o "$WORK/replace_cost"
cd "$WORK"
TMPDIR=$WORK "$WORK/replace_cost" "${ROUNDS:-1000}"
echo
echo "$(nproc) CPUs, $(uname -sr), file system of $WORK: $(stat -f -c %T "$WORK")."
