#!/usr/bin/env bash
# Times the listing mode over a file area: `--jobs 1` against a shell loop of single runs, every
# CPU against one, and the peak memory of a listing of 10,000 files. Prints a Markdown report.
# Settings (environment):
#   UPDESC   the updesc to time (default: a Release build in build-bench, made here)
#   WORK     scratch folder, kept for the next run (/tmp/updesc-listing-bench)
#   FILES    ZIPs with FILE_ID.DIZ in the area (1000); BIG_FILES files in the memory run (10000)
#   ROUNDS   timed rounds per command, the median is kept (3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
WORK=${WORK:-/tmp/updesc-listing-bench}
FILES=${FILES:-1000}
BIG_FILES=${BIG_FILES:-10000}
ROUNDS=${ROUNDS:-3}
cpus=$(nproc)

for tool in zip unzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/listing.sh needs $tool" >&2; exit 1; }
done
if [ -z "${UPDESC:-}" ]; then
  cmake -S "$root" --preset bench >/dev/null
  cmake --build "$root/build-bench" --target updesc -j"$cpus" >/dev/null
  UPDESC=$root/build-bench/updesc
fi

# The area: ZIPs of 1 to 40 members of up to 20 KB each, every one with a FILE_ID.DIZ.
area=$WORK/area
if [ "$(find "$area" -name '*.ZIP' 2>/dev/null | wc -l)" -ne "$FILES" ]; then
  rm -rf "$area" && mkdir -p "$area" "$WORK/make"
  for ((i = 0; i < FILES; i++)); do
    (cd "$WORK/make" && rm -f ./* &&
      printf 'UPLOAD %d - a file of the bench area\r\nSecond line of %d\r\n' "$i" "$i" >FILE_ID.DIZ &&
      for ((m = 0; m <= i % 40; m++)); do head -c $(((i * 7919 + m * 104729) % 20000)) /dev/urandom >"M$m.BIN"; done &&
      zip -q -X "$area/UP$i.ZIP" ./*)
  done
fi
files=()
for ((i = 0; i < FILES; i++)); do files+=("$area/UP$i.ZIP"); done

# Median wall time in ms of ROUNDS runs of "$@", the listing removed before each.
median_ms() {
  local times=()
  for ((r = 0; r < ROUNDS; r++)); do
    rm -f "$WORK/LIST.BBS"
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((ROUNDS + 1) / 2))p"
}

single_runs() {
  for f in "${files[@]}"; do
    "$UPDESC" "$f" "$WORK/ENTRY.TXT" /D /U
    cat "$WORK/ENTRY.TXT" >>"$WORK/LIST.BBS"
    rm -f "$WORK/ENTRY.TXT"
  done
}

loop=$(median_ms single_runs)
one=$(median_ms "$UPDESC" --listing "$WORK/LIST.BBS" --jobs 1 /D /U "${files[@]}")
all=$(median_ms "$UPDESC" --listing "$WORK/LIST.BBS" --jobs "$cpus" /D /U "${files[@]}")

# The memory run: the area linked under 10,000 names.
big=$WORK/big
if [ "$(find "$big" -name '*.ZIP' 2>/dev/null | wc -l)" -ne "$BIG_FILES" ]; then
  rm -rf "$big" && mkdir -p "$big"
  for ((i = 0; i < BIG_FILES; i++)); do ln "$area/UP$((i % FILES)).ZIP" "$big/F$i.ZIP"; done
fi
rm -f "$WORK/BIG.BBS"
peak_kib=$(cd "$big" && /usr/bin/time -f %M "$UPDESC" --listing "$WORK/BIG.BBS" --jobs "$cpus" /D /U \
  F*.ZIP 2>&1 >/dev/null | tail -1)
listing_kib=$(($(stat -c %s "$WORK/BIG.BBS") / 1024))

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "## Listing $FILES ZIPs with FILE_ID.DIZ (/D /U), $cpus CPUs, median of $ROUNDS"
echo
echo "| run | ms | against |"
echo "|---|---:|---|"
echo "| shell loop of single runs | $loop | |"
echo "| --listing --jobs 1 | $one | $(ratio "$one" "$loop") × the loop (target: at most 1) |"
echo "| --listing --jobs $cpus | $all | $(ratio "$one" "$all") × faster than --jobs 1 (target: at least $(awk -v c="$cpus" 'BEGIN { printf "%.1f", 0.7 * c }')) |"
echo
echo "Peak memory of a listing of $BIG_FILES files (--jobs $cpus): $peak_kib KiB, the largest process of" \
  "the tree (target: under 16 MiB); the listing written holds $listing_kib KiB."
