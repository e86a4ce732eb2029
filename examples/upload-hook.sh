#!/bin/sh
# Upload hook for a board: writes the file-listing entry of one uploaded archive with updesc.
#
#   upload-hook.sh [--accept-no-diz] ARCHIVE DESCFILE [NODE]
#
# --accept-no-diz is for boards that reject an upload on any status but 0: an archive without
# FILE_ID.DIZ (updesc's "No Description Found...") then ends with status 0 and "no description".
# Nothing here tests the archive's integrity (updesc checks only the FILE_ID.DIZ it extracted): a
# damaged or fake archive may pass as one without FILE_ID.DIZ. A board that wants uploads tested
# runs its own test as well (unzip -tqq ARCHIVE).
#
# updesc keeps FILE_ID.DIZ and AV.UPL in a private directory of its own per run; the hook still
# runs it from a work directory per node, so that no board directory is ever the current one.
#
#   UPDESC          the program (default: updesc, looked up on PATH)
#   UPDESC_WORK     where the node directories are made (default: updesc in $XDG_RUNTIME_DIR,
#                   else /tmp/updesc-USER, in $TMPDIR when set; one per user, and one per call
#                   beside it when another user has taken that name)
#   UPDESC_OPTIONS  the options after the two names (default: /D /U; set it empty for none)
#
# Exit status: 0 the description file is ready (with --accept-no-diz, also: the archive holds no
# FILE_ID.DIZ); 1 the upload has no usable description; 2 the hook could not run updesc
# (arguments, work directory, updesc missing or killed).
set -eu
unset CDPATH

me=upload-hook.sh

fail() {
  printf '%s: %s\n' "$me" "$1" >&2
  exit 2
}

# $1 with its directory made absolute, without "." or ".." components; the directory must exist.
absolute() {
  dir=$(dirname -- "$1") && base=$(basename -- "$1") &&
    dir=$(cd -P -- "$dir" 2>/dev/null && pwd -P) || return 1
  printf '%s/%s\n' "${dir%/}" "$base"
}

# True when the file $1 is there in some case of its letters, as updesc finds DOS spellings.
exists_in_any_case() {
  [ -f "$1" ] && return 0
  # shellcheck disable=SC2012 # a name per line is all awk needs; one with a line end is missed
  LC_ALL=C ls -A -- "$(dirname -- "$1")" 2>/dev/null |
    NAME=$(basename -- "$1") LC_ALL=C awk 'BEGIN { name = tolower(ENVIRON["NAME"]) }
      tolower($0) == name { found = 1 } END { exit !found }'
}

# True when $1 is a directory (not a link) that belongs to this user.
own_directory() {
  [ -n "$(find "$1" -prune -type d -user "$(id -u)" -print)" ]
}

accept_no_diz=false
if [ "${1-}" = --accept-no-diz ]; then
  accept_no_diz=true
  shift
fi
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  fail "usage: $me [--accept-no-diz] ARCHIVE DESCFILE [NODE]"
fi

archive=$(absolute "$1") || fail "no directory for the archive: $1"
descfile=$(absolute "$2") || fail "no directory for the description file: $2"
exists_in_any_case "$archive" || fail "no such archive: $archive"

# Without a node number the work directory is this call's own, removed again when empty.
if [ $# -eq 3 ]; then
  case $3 in
    '' | *[!0-9]*) fail "the node must be a number, not '$3'" ;;
  esac
  node=node-$3
else
  node=pid-$$
fi

updesc=${UPDESC:-updesc}
case $updesc in
  */*) updesc=$(absolute "$updesc") || fail "updesc not found: $updesc" ;;
esac
command -v -- "$updesc" >/dev/null 2>&1 || fail "updesc not found: $updesc (set UPDESC or PATH)"
options=${UPDESC_OPTIONS-/D /U}

# A default per user, so that one user's directory never stands in another's way.
default_work() {
  runtime=${XDG_RUNTIME_DIR-}
  runtime=${runtime%/}
  case $runtime in
    /*) if own_directory "$runtime" && [ -w "$runtime" ]; then
          printf '%s/updesc\n' "$runtime"
          return
        fi ;;
  esac
  user=$(id -un 2>/dev/null) || user=$(id -u)
  printf '%s/updesc-%s\n' "${TMPDIR:-/tmp}" "$user"
}

# Each level is checked before anything is made inside it.
work=${UPDESC_WORK:-$(default_work)}
case $work in
  /*) ;;
  *) work=$PWD/$work ;;
esac
another="(set UPDESC_WORK to use another)"
# Another user may make the default first where all may write (/tmp): this call then works in a
# fresh directory of its own beside it, removed afterwards.
fresh=
if [ -z "${UPDESC_WORK-}" ]; then
  [ -e "$work" ] || [ -L "$work" ] || (umask 077 && mkdir -p -- "$work") ||
    fail "cannot make the work directory $work $another"
  if ! own_directory "$work"; then
    fresh=$(umask 077 && mktemp -d -- "$work.XXXXXX") ||
      fail "cannot make a work directory beside $work $another"
    printf '%s: %s is not a directory of this user: working in %s\n' "$me" "$work" "$fresh" >&2
    work=$fresh
  fi
fi
for dir in "$work" "$work/$node"; do
  [ -d "$dir" ] || (umask 077 && mkdir -p -- "$dir") ||
    fail "cannot make the work directory $dir $another"
  own_directory "$dir" ||
    fail "the work directory $dir must be a directory of this user, not a link $another"
done

cd -P -- "$work/$node"
status=0
console=
set -f
# The options are meant to split into words. updesc's console is a few lines: kept, it tells an
# archive without FILE_ID.DIZ from a failure, which end with the same status.
# shellcheck disable=SC2086
if $accept_no_diz; then
  console=$("$updesc" "$archive" "$descfile" $options) || status=$?
  printf '%s\n' "$console"
else
  "$updesc" "$archive" "$descfile" $options || status=$?
fi
set +f
if [ -n "$fresh" ]; then
  cd /
  rm -rf -- "$fresh"
elif [ "$node" = "pid-$$" ]; then
  rmdir -- "$work/$node" 2>/dev/null || :
fi

case $status in
  0)
    printf '%s: the description of %s is in %s\n' "$me" "$archive" "$descfile"
    exit 0
    ;;
  1)
    if $accept_no_diz && printf '%s\n' "$console" | grep -qxF 'No Description Found...'; then
      printf '%s: no description: %s holds no FILE_ID.DIZ\n' "$me" "$archive"
      exit 0
    fi
    printf '%s: %s has no usable description\n' "$me" "$archive"
    exit 1
    ;;
  *) fail "updesc ended with status $status" ;;
esac
