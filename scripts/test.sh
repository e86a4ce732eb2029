#!/usr/bin/env bash
# Builds updesc and runs every test: the release build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (SANITIZE=0 skips that second pass). Both
# passes run and are reported even when the first fails; the status is 1 when either failed. A
# user who cannot install packages gets the suite without the tests of the programs not installed.
# JOBS sets the parallel jobs (default: the CPUs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The build and test presets are read from the current directory.
cd "$root"
"$root/scripts/install-deps.sh" test
jobs=${JOBS:-$(nproc)}

run_suite() {
  local preset=$1
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j"$jobs" &&
    ctest --preset "$preset" --output-on-failure --no-tests=error -j"$jobs"
}

passes=(test)
[ "${SANITIZE:-1}" = 0 ] || passes+=(sanitize)
failed=()
for preset in "${passes[@]}"; do
  if [ "$preset" = sanitize ]; then
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite "$preset" ||
      failed+=("$preset")
  else
    run_suite "$preset" || failed+=("$preset")
  fi
done

for preset in "${passes[@]}"; do
  case " ${failed[*]} " in
    *" $preset "*) echo "scripts/test.sh: the $preset pass FAILED" >&2 ;;
    *) echo "scripts/test.sh: the $preset pass passed" >&2 ;;
  esac
done
[ ${#failed[@]} -eq 0 ]
