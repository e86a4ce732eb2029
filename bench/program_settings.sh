# Sourced by the bench scripts (ROOT set): updesc's own settings for its archivers, read from the
# one place they are kept (driver/child_programs.h), so the figures never depend on the caller's.

# A setting of updesc's archiver table, its value as words.
program_setting() {
  sed -n "s/^inline constexpr [^=]* $1\(\[\]\)\? = {\?\([^}]*\)}\?;\$/\2/p" \
    "$ROOT/driver/child_programs.h" | tr -d '",'
}

# The variables updesc withholds from its archivers, and zip's own, are unset; the time limit
# updesc holds a child to is kept in TIMEOUT_SECONDS.
clear_archiver_settings() {
  local withheld
  withheld=$(program_setting kWithheldVariables)
  TIMEOUT_SECONDS=$(program_setting kArchiverTimeLimit)
  if [[ -z $withheld || -z $TIMEOUT_SECONDS ]]; then
    printf 'bench: %s\n' \
      "driver/child_programs.h no longer holds kWithheldVariables and kArchiverTimeLimit as read here" >&2
    exit 1
  fi
  # shellcheck disable=SC2086
  unset $withheld ZIP ZIPOPT
}
