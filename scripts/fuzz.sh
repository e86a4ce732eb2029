#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for FUZZ_SECONDS (default 60) from a scratch copy of its seeds in fuzz/seeds/, so
# the repository is not changed. Prints the executions per target; exits 1 when a target crashed
# (the input is kept in FUZZ_ARTIFACTS, default build-fuzz/artifacts/).
#   FUZZ_SECONDS=300 bash scripts/fuzz.sh            all four targets, five minutes each
#   FUZZ_TARGETS="fuzz_diz_lines" bash scripts/fuzz.sh  one target
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
artifacts=${FUZZ_ARTIFACTS:-$build/artifacts}
read -ra targets <<<"${FUZZ_TARGETS:-fuzz_archive_walk fuzz_zip_av_tag fuzz_command_line fuzz_diz_lines}"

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

if [ "$build" = "$root/build-fuzz" ]; then
  cmake -S "$root" --preset fuzz >/dev/null
else
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUPDESC_FUZZ=ON -DUPDESC_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Long enough for a tail or a FILE_ID.DIZ line past the longest text (32750 bytes).
max_len() {
  case $1 in
    fuzz_command_line | fuzz_diz_lines) echo 33000 ;;
    *) echo 4096 ;;
  esac
}

mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in "${targets[@]}"; do
  corpus="$scratch/$target"
  cp -r "$root/fuzz/seeds/$target" "$corpus"
  log="$scratch/$target.log"
  status=0
  # The targets' own scratch files go under the scratch directory, even when one crashes.
  TMPDIR="$scratch" "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$executions" ] || executions=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  if [ "$status" -eq 0 ]; then
    echo "$target: ${executions:-?} executions in ${seconds} s, no crash"
  else
    echo "$target: CRASH after ${executions:-?} executions (exit $status); input in $artifacts/"
    grep -E 'broken promise|unexpected RunTimeError|runtime error|ERROR: |SUMMARY: ' "$log" | head -5 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "crashed: ${failed[*]}" >&2
  exit 1
fi
