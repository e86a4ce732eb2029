# Sourced by the bench scripts (ROOT set): updesc's own settings for its archivers, printed by
# bench/program_settings.cpp from driver/child_programs.h, where they are kept, so the figures
# never depend on the caller's.

# The variables updesc withholds from its archivers, and zip's own, are unset; the time limit
# updesc holds a child to is kept in TIMEOUT_SECONDS.
clear_archiver_settings() {
  local scratch settings withheld
  scratch=$(mktemp -d)
  if ! "${CXX:-c++}" -std=c++20 -I"$ROOT" "$ROOT/bench/program_settings.cpp" \
         -o "$scratch/program_settings" || ! settings=$("$scratch/program_settings"); then
    rm -rf "$scratch"
    printf 'bench: %s\n' "cannot build bench/program_settings.cpp, which gives updesc's settings" >&2
    exit 1
  fi
  rm -rf "$scratch"
  # shellcheck disable=SC2034  # TIMEOUT_SECONDS is read by the scripts that source this file
  { read -r withheld && read -r TIMEOUT_SECONDS; } <<< "$settings"
  # shellcheck disable=SC2086
  unset $withheld ZIP ZIPOPT
}
