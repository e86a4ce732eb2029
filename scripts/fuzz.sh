#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs them all at once, each from a scratch copy of its seeds in fuzz/seeds/, so the
# repository is not changed, and with its dictionary of signatures, fuzz/<target>.dict, where it
# has one. Prints per target the executions, their rate, the coverage and the corpus reached;
# exits 1 when a target crashed (the input is kept in FUZZ_ARTIFACTS, default
# build-fuzz/artifacts/).
#   FUZZ_SECONDS=300 bash scripts/fuzz.sh              five minutes each (default 60)
#   FUZZ_RUNS=10000000 FUZZ_JOBS=3 bash scripts/fuzz.sh  ten million executions each, by 3 jobs
#   FUZZ_TARGETS="fuzz_diz_lines" bash scripts/fuzz.sh   one target
#   FUZZ_KEEP=dir                                      keeps the corpora reached in dir/<target>/
#   FUZZ_MERGE=1                                       adds to fuzz/seeds/<target>/ the inputs that
#                                                      reach code the seeds do not
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
runs=${FUZZ_RUNS:-}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
artifacts=${FUZZ_ARTIFACTS:-$build/artifacts}
read -ra targets <<<"${FUZZ_TARGETS:-fuzz_archive_walk fuzz_library_members fuzz_zip_av_tag fuzz_command_line fuzz_diz_lines}"

fuzzer_links() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o /dev/null 2>/dev/null
}

if ! command -v clang++ >/dev/null || ! fuzzer_links; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fuzzing needs clang with libFuzzer: sudo apt-get install -y clang libclang-rt-14-dev" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq clang libclang-rt-14-dev >/dev/null
fi
command -v cmake >/dev/null || "$root/scripts/install-deps.sh" run

cmake -S "$root" --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Long enough for a tail or a FILE_ID.DIZ line past the longest text (32750 bytes).
max_len() {
  case $1 in
    fuzz_command_line | fuzz_diz_lines) echo 33000 ;;
    *) echo 4096 ;;
  esac
}

# With FUZZ_RUNS, each job makes its share of the executions; otherwise each runs for FUZZ_SECONDS.
limit_flag() {
  if [ -n "$runs" ]; then
    echo "-runs=$(((runs + jobs - 1) / jobs))"
  else
    echo "-max_total_time=$seconds"
  fi
}

sum_of() {
  local stat=$1 work=$2
  sed -n "s/^stat::$stat: *//p" "$work"/fuzz-*.log | awk '{ total += $1 } END { print total + 0 }'
}

# Runs the jobs of one target in its work directory (where libFuzzer writes fuzz-<job>.log) and
# writes its summary line and exit status there.
fuzz_target() {
  local target=$1 work=$scratch/$1 status=0 began ended executions rate inited
  local -a dict=()
  [ ! -f "$root/fuzz/$target.dict" ] || dict=(-dict="$root/fuzz/$target.dict")
  mkdir -p "$work/tmp"
  cp -r "$root/fuzz/seeds/$target" "$work/corpus"
  began=$(date +%s)
  # The targets' own scratch files go under the scratch directory, even when one crashes.
  (cd "$work" && TMPDIR="$work/tmp" "$build/fuzz/$target" -jobs="$jobs" -workers="$jobs" \
    "$(limit_flag)" "${dict[@]}" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" corpus >"$work/main.log" 2>&1) ||
    status=$?
  ended=$(date +%s)
  executions=$(sum_of number_of_executed_units "$work")
  rate=$((executions / (ended - began > 0 ? ended - began : 1)))
  # The coverage of the whole corpus the jobs reached and the inputs libFuzzer keeps of it; grep
  # stops reading at the first match, which pipefail would otherwise count as a failure.
  inited=$(cd "$work" && TMPDIR="$work/tmp" "$build/fuzz/$target" -runs=0 \
    -max_len="$(max_len "$target")" corpus 2>&1 | grep -m1 -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+' || true)
  echo "$target: $executions executions in $((ended - began)) s ($rate/s, $jobs jobs)," \
    "${inited:-cov: ? ft: ? corp: ?}" >"$work/summary"
  echo "$status" >"$work/status"
  if [ "$status" -eq 0 ] && [ "${FUZZ_MERGE:-0}" = 1 ]; then
    # Edges only (no hit counts), so a few small inputs are added rather than hundreds.
    (cd "$work" && TMPDIR="$work/tmp" "$build/fuzz/$target" -merge=1 -use_counters=0 \
      -max_len="$(max_len "$target")" "$root/fuzz/seeds/$target" corpus >"$work/merge.txt" 2>&1)
  fi
}

# An allocation above 2 GiB is refused, as a board's memory limit refuses it, and the code sees
# the refusal (libarchive's 7-Zip reader asks for its member table at once for the count a
# header states, up to 8.8 GB of address space).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:max_allocation_size_mb=2048

mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  fuzz_target "$target" &
done
wait
failed=()
for target in "${targets[@]}"; do
  work=$scratch/$target
  if [ "$(cat "$work/status")" -ne 0 ]; then
    echo "$(cat "$work/summary"): CRASH; input in $artifacts/"
    grep -hE 'broken promise|unexpected RunTimeError|runtime error|ERROR: |SUMMARY: ' \
      "$work"/*.log | head -5 || true
    failed+=("$target")
  else
    echo "$(cat "$work/summary"), no crash"
  fi
  if [ -n "${FUZZ_KEEP:-}" ]; then
    mkdir -p "$FUZZ_KEEP"
    rm -rf "${FUZZ_KEEP:?}/$target"
    cp -r "$work/corpus" "$FUZZ_KEEP/$target"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "crashed: ${failed[*]}" >&2
  exit 1
fi
