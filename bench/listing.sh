#!/usr/bin/env bash
# Times the listing mode over a file area: `--jobs 1` against a shell loop of single runs, every
# CPU against one, and the peak memory of a listing of 10,000 files; an area where 50 files cannot
# be read and 50 are no archives, listed whole at both; `--update` of 10 files in the listing of
# 10,000. Prints a Markdown report.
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
big_entries=$(grep -c '^F' "$WORK/BIG.BBS")

# --update of 10 files in that listing, made again from it before each round, their entries
# made without /U, so that they differ from the old ones; the median time and the largest peak.
update_times=()
update_kib=0
for ((r = 0; r < ROUNDS; r++)); do
  cp "$WORK/BIG.BBS" "$WORK/UPDATED.BBS"
  start=$(date +%s%N)
  out=$(cd "$big" && /usr/bin/time -f '%M' "$UPDESC" --listing "$WORK/UPDATED.BBS" --update \
    --jobs "$cpus" /D F1000.ZIP F2000.ZIP F3000.ZIP F4000.ZIP F5000.ZIP F6000.ZIP F7000.ZIP \
    F8000.ZIP F9000.ZIP F9999.ZIP 2>&1 >/dev/null | tail -1)
  end=$(date +%s%N)
  update_times+=($(((end - start) / 1000000)))
  [ "$out" -gt "$update_kib" ] && update_kib=$out
done
update_ms=$(printf '%s\n' "${update_times[@]}" | sort -n | sed -n "$(((ROUNDS + 1) / 2))p")
updated_entries=$(grep -c '^F' "$WORK/UPDATED.BBS")
updated_lines=$(($(wc -l <"$WORK/BIG.BBS") - $(wc -l <"$WORK/UPDATED.BBS")))

# The area with failures: 900 of the ZIPs, 50 more that cannot be read, 50 text files. As root
# the listing runs as nobody, for whom the permissions hold.
fail=$WORK/fail
rm -rf "$fail" && mkdir -p "$fail" && chmod 777 "$fail"
fail_files=()
for ((i = 0; i < 1000; i++)); do
  if ((i % 20 == 7)); then
    cp "$area/UP$((i % FILES)).ZIP" "$fail/LOCKED$i.ZIP" && chmod 000 "$fail/LOCKED$i.ZIP"
    fail_files+=("LOCKED$i.ZIP")
  elif ((i % 20 == 13)); then
    printf 'Read me %d\r\n' "$i" >"$fail/NOTE$i.TXT"
    fail_files+=("NOTE$i.TXT")
  else
    ln "$area/UP$((i % FILES)).ZIP" "$fail/UP$i.ZIP"
    fail_files+=("UP$i.ZIP")
  fi
done
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
fail_row() {
  local jobs=$1 start end status=0
  rm -f "$fail/LIST$jobs.BBS"
  start=$(date +%s%N)
  (cd "$fail" && "${as_user[@]}" "$UPDESC" --listing "LIST$jobs.BBS" --jobs "$jobs" /D /U \
    "${fail_files[@]}" 2>"$fail/ERR$jobs") || status=$?
  end=$(date +%s%N)
  echo "| --listing --jobs $jobs | $(((end - start) / 1000000)) | $(grep -cE '^(UP|NOTE)' "$fail/LIST$jobs.BBS") |" \
    "$(grep -c 'cannot open: Permission denied' "$fail/ERR$jobs") | $(grep -c 'is not taken' "$fail/ERR$jobs") |" \
    "$status | $(tail -1 "$fail/ERR$jobs") |"
}
fail_one=$(fail_row 1)
fail_all=$(fail_row "$cpus")
same=$(cmp -s "$fail/LIST1.BBS" "$fail/LIST$cpus.BBS" && cmp -s "$fail/ERR1" "$fail/ERR$cpus" &&
  echo "the same" || echo "NOT the same")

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
echo
echo "--update of 10 of its $big_entries entries (--jobs $cpus, median of $ROUNDS): $update_ms ms, peak" \
  "$update_kib KiB (target: under 500 ms and 16 MiB); $updated_entries entries after it, $updated_lines" \
  "lines fewer (the size lines of the 10)."
echo
echo "## An area of 1,000 files: 900 ZIPs, 50 that cannot be read, 50 text files"
echo
echo "| run | ms | header lines | unreadable named | text files named | status | summary |"
echo "|---|---:|---:|---:|---:|---:|---|"
echo "$fail_one"
echo "$fail_all"
echo
echo "Listing and standard error at --jobs 1 and --jobs $cpus: $same."
