#!/usr/bin/env bash
# Runs per second of whole updesc runs, one at a time and as many at once as there are cores,
# all in one directory, and checks afterwards that every description is the run's own and that
# nothing is left in the directory or under TMPDIR.
#
# Environment (all optional):
#   UPDESC   the updesc binary (default: build-bench/updesc, built as bench/run.sh builds it)
#   RUNS     runs per measurement (1000)
#   JOBS     runs at once in the parallel measurement (nproc)
#   WORK     scratch folder (/tmp/updesc-throughput)
set -euo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$SCRIPT_DIR/.." && pwd)
UPDESC=${UPDESC:-$ROOT/build-bench/updesc}
RUNS=${RUNS:-1000}
JOBS=${JOBS:-$(nproc)}
WORK=${WORK:-/tmp/updesc-throughput}

die() { printf 'throughput: %s\n' "$*" >&2; exit 1; }
[[ -x $UPDESC ]] || die "no updesc at $UPDESC (run bench/run.sh first, or set UPDESC)"
command -v zip > /dev/null && command -v unzip > /dev/null || die "zip and unzip are needed"

# shellcheck source=bench/program_settings.sh
source "$SCRIPT_DIR/program_settings.sh"
clear_archiver_settings
rm -rf "$WORK"
mkdir -p "$WORK/src" "$WORK/run" "$WORK/tmp"
export TMPDIR=$WORK/tmp

# One archive per run, each with a FILE_ID.DIZ of its own, and one without any.
for ((i = 0; i < RUNS; i++)); do
  printf 'Upload %d of the throughput run\r\n' "$i" > "$WORK/src/FILE_ID.DIZ"
  printf 'Read me %d\r\n' "$i" > "$WORK/src/README.TXT"
  (cd "$WORK/src" && zip -q -X "$WORK/run/U$i.ZIP" FILE_ID.DIZ README.TXT)
done
(cd "$WORK/src" && zip -q -X "$WORK/run/PLAIN.ZIP" README.TXT)

# Runs one kind of run RUNS times, JOBS at once; prints runs per second.
measure() {
  local kind=$1 jobs=$2 start end i slice
  # Every description file is there before: a missing name is looked up in every case of its
  # letters, which in a directory of 2,000 files costs more than the rest of the run.
  for ((i = 0; i < RUNS; i++)); do printf 'OLD\r\n' > "$WORK/run/D$i.TXT"; done
  for ((i = 0; i < RUNS; i++)); do
    if [[ $kind == survey ]]; then echo "PLAIN.ZIP D$i.TXT"; else echo "U$i.ZIP D$i.TXT"; fi
  done > "$WORK/arguments"
  # One starter per job: a single xargs cannot start processes fast enough for 15 at once.
  split -n "r/$jobs" -d "$WORK/arguments" "$WORK/slice."
  start=$(date +%s.%N)
  for slice in "$WORK"/slice.*; do
    (cd "$WORK/run" && while read -r archive description; do
      "$UPDESC" "$archive" "$description" > /dev/null || :
    done < "$slice") &
  done
  wait
  end=$(date +%s.%N)
  rm -f "$WORK"/slice.*
  awk -v n="$RUNS" -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", n / (b - a) }'
}

check() {
  local kind=$1 wrong=0 i
  for ((i = 0; i < RUNS; i++)); do
    if [[ $kind == survey ]]; then
      [[ $(cat "$WORK/run/D$i.TXT") == $'OLD\r' ]] || wrong=$((wrong + 1))
    else
      grep -q "  Upload $i of the throughput run"$'\r'"\$" "$WORK/run/D$i.TXT" || wrong=$((wrong + 1))
    fi
  done
  local left
  left=$(find "$WORK/run" -mindepth 1 ! -name 'U*.ZIP' ! -name PLAIN.ZIP ! -name 'D*.TXT' | wc -l)
  left=$((left + $(find "$WORK/tmp" -mindepth 1 | wc -l)))
  printf '%s %s\n' "$wrong" "$left"
}

echo "| run | runs at once | runs | runs per second | wrong descriptions | files left |"
echo "|---|---:|---:|---:|---:|---:|"
for kind in extraction survey; do
  for jobs in 1 "$JOBS"; do
    rate=$(measure "$kind" "$jobs")
    read -r wrong left < <(check "$kind")
    echo "| $kind | $jobs | $RUNS | $rate | $wrong | $left |"
  done
done
echo
echo "$(nproc) CPUs, $(uname -sr), updesc $UPDESC, unzip as the archiver, TMPDIR=$TMPDIR."
