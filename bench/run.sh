#!/usr/bin/env bash
# Times whole updesc runs against the general archivers on archives made here, measures peak
# memory and instruction counts, and has bench/report.py print one Markdown report from them:
# medians and ratios, and a verdict per target.
#
# Environment (all optional):
#   BUILD          build folder, relative to the repository root unless absolute (build-bench)
#   UPDESC         use this updesc binary instead of building one
#   WORK           scratch folder for the archives and results (/tmp/updesc-bench)
#   RESULTS        where hyperfine's JSON, callgrind output and report.md go ($WORK/results)
#   RUNS, WARMUP   hyperfine runs and warm-up runs per command (20, 3)
#   MEM_RUNS       runs per peak-memory figure; the largest is kept (3)
#   ZIP_SIZES      member counts of the small-member ZIP archives ("1000 20000 65000")
#   ARJ_SIZES      member counts of the small-member ARJ archives ("1000 20000")
#   STREAMED_SIZES member counts of the ZIPs written into a pipe, as `zip - ... | cat` does
#                  ("65000"): their local headers lack the sizes, so the central directory is read
#   LARGE_COUNT, LARGE_MB   members and megabytes per member of the large ZIP (4, 50)
#   LIBRARY_SIZES  member counts of the 7Z and TAR.GZ archives, surveyed through libarchive ("20000")
#   RAR_SIZES      member counts of the stored RAR 1.5 to 4 and RAR 5 archives that
#                  bench/make_rar.cpp writes with the tests' RAR builder ("20000")
#   SKIP_LARGE, SKIP_ARJ, SKIP_STREAMED, SKIP_LIBRARY, SKIP_RAR, SKIP_CALLGRIND
#                  set to 1 to leave that out
#   PEERS_ONLY     1: make the inputs and time the peers only (no build, no updesc)
#   REGEN          1: remake the archives even when they are already in $WORK
#   STRICT         1: exit 1 when a target fails
set -euo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$SCRIPT_DIR/.." && pwd)
BUILD=${BUILD:-build-bench}
[[ $BUILD == /* ]] || BUILD="$ROOT/$BUILD"
WORK=${WORK:-/tmp/updesc-bench}
ARCH="$WORK/archives"
RESULTS=${RESULTS:-$WORK/results}
RUNS=${RUNS:-20}
WARMUP=${WARMUP:-3}
MEM_RUNS=${MEM_RUNS:-3}
ZIP_SIZES=${ZIP_SIZES:-"1000 20000 65000"}
ARJ_SIZES=${ARJ_SIZES:-"1000 20000"}
STREAMED_SIZES=${STREAMED_SIZES:-"65000"}
LARGE_COUNT=${LARGE_COUNT:-4}
LARGE_MB=${LARGE_MB:-50}
LIBRARY_SIZES=${LIBRARY_SIZES:-"20000"}
RAR_SIZES=${RAR_SIZES:-"20000"}
SKIP_LIBRARY=${SKIP_LIBRARY:-0}
SKIP_RAR=${SKIP_RAR:-0}
SKIP_LARGE=${SKIP_LARGE:-0}
SKIP_ARJ=${SKIP_ARJ:-0}
SKIP_STREAMED=${SKIP_STREAMED:-0}
SKIP_CALLGRIND=${SKIP_CALLGRIND:-0}
PEERS_ONLY=${PEERS_ONLY:-0}
REGEN=${REGEN:-0}
STRICT=${STRICT:-0}

say() { printf 'bench: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

# shellcheck source=bench/program_settings.sh
source "$SCRIPT_DIR/program_settings.sh"
clear_archiver_settings

LARGE_NAME="L${LARGE_COUNT}X${LARGE_MB}"
PREPARE_EXTRACTION="rm -f FILE_ID.DIZ file_id.diz NEW.TXT"

# ---------------------------------------------------------------- tools

SEVEN_ZIP=""

# The packages are scripts/install-deps.sh's: as root it installs what is missing, otherwise it
# names it.
install_tools() {
  local mode=bench
  [[ $PEERS_ONLY == 1 ]] && mode=bench-peers
  "$ROOT/scripts/install-deps.sh" "$mode" || die "missing tools"
}

pick_seven_zip() {
  if command -v 7zz > /dev/null; then SEVEN_ZIP=7zz; else SEVEN_ZIP=7z; fi
}

build_updesc() {
  if [[ -n ${UPDESC:-} ]]; then
    [[ -x $UPDESC ]] || die "UPDESC=$UPDESC is not an executable"
    return 0
  fi
  mkdir -p "$BUILD"
  say "building updesc (Release) in $BUILD"
  if ! { cmake -S "$ROOT" --preset bench -B "$BUILD" &&
         cmake --build "$BUILD" -j"$(nproc)" --target updesc; } > "$BUILD/bench-build.log" 2>&1; then
    tail -n 30 "$BUILD/bench-build.log" >&2
    die "the build failed (log: $BUILD/bench-build.log)"
  fi
  UPDESC="$BUILD/updesc"
}

# ---------------------------------------------------------------- inputs

# COUNT small text members in folders of 100, each folder dated a week after the one before, so
# the newest and oldest dates differ; the list file names them as the archivers will take them.
make_member_tree() {
  local tree=$1 count=$2 folder member d i
  rm -rf "$tree"
  mkdir -p "$tree"
  for ((d = 0; d * 100 < count; d++)); do
    printf -v folder 'D%04d' "$d"
    mkdir "$tree/$folder"
    for ((i = d * 100 + 1; i <= count && i <= d * 100 + 100; i++)); do
      printf -v member 'F%07d.TXT' "$i"
      printf 'Member %d of %d, a small text file of the benchmark.\r\n' "$i" "$count" \
        > "$tree/$folder/$member"
    done
    touch -d "@$((946728000 + d * 604800))" "$tree/$folder"/*
  done
  (cd "$tree" && find . -type f -name '*.TXT' | sed 's|^\./||' | sort) > "$tree.lst"
}

make_diz() {
  mkdir -p "$WORK/src"
  printf '%s\r\n' "BENCH ARCHIVE v1.0 - members made by the updesc benchmark" \
    "Small text files, one per member." "No real content." > "$WORK/src/FILE_ID.DIZ"
  touch -d '2001-02-03 04:05:06' "$WORK/src/FILE_ID.DIZ"
}

# Names are stored without folders (-j, -e) and without Unix extra fields (-X), as a DOS
# archiver writes them; the copy "D" has FILE_ID.DIZ added at the end. Written into a pipe
# (kind "streamed", named S), each local header has flag bit 3 and no packed size, so only the
# central directory lists the members.
make_zip_pair() {
  local count=$1 kind=${2:-file} name="Z$1" tree="$WORK/tree" note=""
  [[ $kind == streamed ]] && name="S$1" note=", through a pipe"
  [[ $REGEN != 1 && -s $ARCH/$name.ZIP && -s $ARCH/${name}D.ZIP ]] && return 0
  say "making $name.ZIP and ${name}D.ZIP ($count members$note)"
  make_member_tree "$tree" "$count"
  rm -f "$ARCH/$name.ZIP" "$ARCH/${name}D.ZIP"
  if [[ $kind == streamed ]]; then
    (cd "$tree" && zip -q -X -j - -@ < "$tree.lst" | cat > "$ARCH/$name.ZIP")
  else
    (cd "$tree" && zip -q -X -j "$ARCH/$name.ZIP" -@ < "$tree.lst")
  fi
  cp "$ARCH/$name.ZIP" "$ARCH/${name}D.ZIP"
  (cd "$WORK/src" && zip -q -X -j "$ARCH/${name}D.ZIP" FILE_ID.DIZ)
  rm -rf "$tree" "$tree.lst"
}

make_arj_pair() {
  local count=$1 name="A$1" tree="$WORK/tree"
  [[ $REGEN != 1 && -s $ARCH/$name.ARJ && -s $ARCH/${name}D.ARJ ]] && return 0
  say "making $name.ARJ and ${name}D.ARJ ($count members)"
  make_member_tree "$tree" "$count"
  rm -f "$ARCH/$name.ARJ" "$ARCH/${name}D.ARJ"
  # arj rescans a member's folder for every member, hence the folders of 100.
  (cd "$tree" && arj a -e -y -i "$ARCH/$name.ARJ" "!$tree.lst" > /dev/null)
  cp "$ARCH/$name.ARJ" "$ARCH/${name}D.ARJ"
  (cd "$WORK/src" && arj a -e -y -i "$ARCH/${name}D.ARJ" FILE_ID.DIZ > /dev/null)
  rm -rf "$tree" "$tree.lst"
}

# Random bytes stored (-0): deflate would only find them incompressible after reading them all.
make_large_pair() {
  local name=$LARGE_NAME big="$WORK/big" k
  [[ $REGEN != 1 && -s $ARCH/$name.ZIP && -s $ARCH/${name}D.ZIP ]] && return 0
  say "making $name.ZIP and ${name}D.ZIP ($LARGE_COUNT members of $LARGE_MB MB)"
  rm -rf "$big"
  mkdir -p "$big"
  for ((k = 1; k <= LARGE_COUNT; k++)); do
    head -c "$((LARGE_MB * 1048576))" /dev/urandom > "$big/BIG$k.DAT"
  done
  touch -d '2002-03-04 05:06:07' "$big"/*.DAT
  rm -f "$ARCH/$name.ZIP" "$ARCH/${name}D.ZIP"
  (cd "$big" && zip -q -X -j -0 "$ARCH/$name.ZIP" ./*.DAT)
  cp "$ARCH/$name.ZIP" "$ARCH/${name}D.ZIP"
  (cd "$WORK/src" && zip -q -X -j -0 "$ARCH/${name}D.ZIP" FILE_ID.DIZ)
  rm -rf "$big"
}

# The same members, folders kept, in a 7Z as 7-Zip makes it (LZMA2, solid) and in a TAR.GZ; the copy
# "D" has FILE_ID.DIZ at the top level. S and T name them by kind.
make_library_pair() {
  local count=$1 kind=$2 ext name tree="$WORK/tree"
  ext=$(extension "$kind")
  name=$(library_name "$kind" "$count")
  [[ $REGEN != 1 && -s $ARCH/$name.$ext && -s $ARCH/${name}D.$ext ]] && return 0
  say "making $name.$ext and ${name}D.$ext ($count members)"
  make_member_tree "$tree" "$count"
  rm -f "$ARCH/$name.$ext" "$ARCH/${name}D.$ext"
  if [[ $kind == 7z ]]; then
    (cd "$tree" && $SEVEN_ZIP a -bso0 -bsp0 "$ARCH/$name.7Z" "@$tree.lst" > /dev/null)
    cp "$ARCH/$name.7Z" "$ARCH/${name}D.7Z"
    (cd "$WORK/src" && $SEVEN_ZIP a -bso0 -bsp0 "$ARCH/${name}D.7Z" FILE_ID.DIZ > /dev/null)
  else
    tar -czf "$ARCH/$name.TGZ" -C "$tree" -T "$tree.lst"
    tar -czf "$ARCH/${name}D.TGZ" -C "$tree" -T "$tree.lst" -C "$WORK/src" FILE_ID.DIZ
  fi
  rm -rf "$tree" "$tree.lst"
}

library_name() { if [[ $1 == 7z ]]; then echo "S$2"; else echo "T$2"; fi; }

# No Debian package writes RAR: the tests' builder does, stored members as WinRAR lays them out
# (R, RAR 1.5 to 4; V, RAR 5), through bench/make_rar.cpp, built here once. The copy "D" has
# FILE_ID.DIZ at the end.
rar_name() { if [[ $1 == rar ]]; then echo "R$2"; else echo "V$2"; fi; }

make_rar_pair() {
  local count=$1 kind=$2 name generation=4
  name=$(rar_name "$kind" "$count")
  [[ $kind == rar5 ]] && generation=5
  [[ $REGEN != 1 && -s $ARCH/$name.RAR && -s $ARCH/${name}D.RAR ]] && return 0
  if [[ ! -x $WORK/make_rar || $SCRIPT_DIR/make_rar.cpp -nt $WORK/make_rar ]]; then
    g++ -std=c++20 -O2 -I"$ROOT" -I"$ROOT/tests" "$SCRIPT_DIR/make_rar.cpp" -o "$WORK/make_rar" ||
      die "bench/make_rar.cpp did not build"
  fi
  say "making $name.RAR and ${name}D.RAR ($count members, RAR $generation)"
  "$WORK/make_rar" "$generation" "$count" "$ARCH/$name.RAR"
  "$WORK/make_rar" "$generation" "$count" "$ARCH/${name}D.RAR" --diz "$WORK/src/FILE_ID.DIZ"
}

make_inputs() {
  mkdir -p "$ARCH" "$RESULTS"
  make_diz
  local n
  # The one-member ZIP is the fixed cost that instruction counts per member are taken above.
  for n in 1 $ZIP_SIZES; do make_zip_pair "$n"; done
  if [[ $SKIP_ARJ != 1 ]]; then
    for n in $ARJ_SIZES; do make_arj_pair "$n"; done
  fi
  if [[ $SKIP_STREAMED != 1 ]]; then
    for n in $STREAMED_SIZES; do make_zip_pair "$n" streamed; done
  fi
  [[ $SKIP_LARGE == 1 ]] || make_large_pair
  if [[ $SKIP_LIBRARY != 1 ]]; then
    for n in $LIBRARY_SIZES; do make_library_pair "$n" 7z; make_library_pair "$n" tgz; done
  fi
  if [[ $SKIP_RAR != 1 ]]; then
    # The one-member RARs are the fixed cost that their instruction counts are taken above.
    for n in 1 $RAR_SIZES; do make_rar_pair "$n" rar; make_rar_pair "$n" rar5; done
  fi
  # The survey-only run needs a description file that is already there.
  printf '%s\r\n' "EXISTING.ZIP  12345 01-01-01  An entry the survey-only run leaves alone" \
    > "$ARCH/DESC.TXT"
}

# ---------------------------------------------------------------- measuring

declare -a ROWS=()  # "ARCHIVE KIND MEMBERS", KIND zip, arj, 7z, tgz, rar or rar5; no extension

# hyperfine over labelled commands in $ARCH; its JSON goes to $RESULTS/TAG.json.
time_commands() {
  local tag=$1 prepare=$2
  shift 2
  local -a names=() commands=()
  while (($#)); do names+=(-n "$1"); commands+=("$2"); shift 2; done
  local -a options=(-N --style basic --warmup "$WARMUP" --runs "$RUNS"
                    --export-json "$RESULTS/$tag.json")
  [[ -z $prepare ]] || options+=(--prepare "$prepare")
  say "timing $tag"
  (cd "$ARCH" && hyperfine "${options[@]}" "${names[@]}" "${commands[@]}") \
    >> "$RESULTS/hyperfine.log" 2>&1 || die "hyperfine failed on $tag (see $RESULTS/hyperfine.log)"
}

quoted() { printf '%q' "$1"; }

peer_listings() {  # label/command pairs for the listing peers of one archive
  local file=$1 kind=$2
  case $kind in
    zip) printf '%s\n' "unzip -Z1" "unzip -Z1 $file" "unzip -l" "unzip -l $file" \
           "bsdtar -tf" "bsdtar -tf $file" ;;
    arj) printf '%s\n' "arj l" "arj l $file" ;;
    7z) printf '%s\n' "bsdtar -tf" "bsdtar -tf $file" ;;
    # 7-Zip lists a TAR.GZ as the one TAR inside it, without its members.
    tgz) printf '%s\n' "bsdtar -tf" "bsdtar -tf $file" "tar -tzf" "tar -tzf $file"; return ;;
    # Debian's 7-Zip reads no RAR.
    rar | rar5) printf '%s\n' "lsar" "lsar $file" "bsdtar -tf" "bsdtar -tf $file"; return ;;
  esac
  printf '%s\n' "$SEVEN_ZIP l" "$SEVEN_ZIP l $file"
}

# The archiver's own extraction of FILE_ID.DIZ alone, then the same started by `timeout`: the
# least any program pays to run the archiver as a time-limited child and wait for it.
peer_extraction() {
  local file=$1 kind=$2 label command
  case $kind in
    zip) label="unzip -o" command="unzip -o $file FILE_ID.DIZ" ;;
    arj) label="arj e" command="arj e -+ -y $file FILE_ID.DIZ" ;;
    7z) label="$SEVEN_ZIP e" command="$SEVEN_ZIP e -y -bso0 $file FILE_ID.DIZ" ;;
    tgz) label="bsdtar -x" command="bsdtar -xf $file FILE_ID.DIZ" ;;
    # The first archiver of each generation's order.
    rar) label="unar" command="unar -o . -f -q -D -k skip $file FILE_ID.DIZ" ;;
    rar5) label="bsdtar -x" command="bsdtar -n -xf $file FILE_ID.DIZ" ;;
  esac
  printf '%s\n' "$label" "$command" "timeout $label" "timeout $TIMEOUT_SECONDS $command"
}

extension() {
  case $1 in zip) echo ZIP ;; arj) echo ARJ ;; 7z) echo 7Z ;; tgz) echo TGZ ;; rar | rar5) echo RAR ;; esac
}

time_row() {
  local name=$1 kind=$2 ext
  ext=$(extension "$kind")
  local -a pairs=()
  mapfile -t pairs < <(peer_listings "$name.$ext" "$kind")
  [[ $PEERS_ONLY == 1 ]] || pairs=(updesc "$(quoted "$UPDESC") $name.$ext DESC.TXT" "${pairs[@]}")
  time_commands "survey-$name" "" "${pairs[@]}"

  mapfile -t pairs < <(peer_extraction "${name}D.$ext" "$kind")
  [[ $PEERS_ONLY == 1 ]] || pairs=(updesc "$(quoted "$UPDESC") ${name}D.$ext NEW.TXT" "${pairs[@]}")
  time_commands "extract-$name" "$PREPARE_EXTRACTION" "${pairs[@]}"
  (cd "$ARCH" && $PREPARE_EXTRACTION)
}

# Largest "Maximum resident set size" (KiB) over MEM_RUNS runs in $ARCH. The figure covers the
# waited-for children too, so an extraction run shows the archiver's peak when it is larger.
peak_rss() {
  local prepare=$1 best=0 kib i
  shift
  for ((i = 0; i < MEM_RUNS; i++)); do
    [[ -z $prepare ]] || (cd "$ARCH" && $prepare)
    kib=$(cd "$ARCH" && /usr/bin/time -v "$@" 2>&1 > /dev/null |
          awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
    ((kib > best)) && best=$kib
  done
  echo "$best"
}

measure_memory() {
  local name=$1 kind=$2 ext
  ext=$(extension "$kind")
  local -a peer=()
  mapfile -t peer < <(peer_extraction "${name}D.$ext" "$kind")
  read -r -a peer <<< "${peer[1]}"
  say "peak memory on $name"
  printf '%s\tarchiver\t%s\n' "$name" "$(peak_rss "$PREPARE_EXTRACTION" "${peer[@]}")" \
    >> "$RESULTS/memory.tsv"
  [[ $PEERS_ONLY == 1 ]] && return 0
  printf '%s\tsurvey\t%s\n' "$name" "$(peak_rss "" "$UPDESC" "$name.$ext" DESC.TXT)" \
    >> "$RESULTS/memory.tsv"
  printf '%s\textract\t%s\n' "$name" \
    "$(peak_rss "$PREPARE_EXTRACTION" "$UPDESC" "${name}D.$ext" NEW.TXT)" >> "$RESULTS/memory.tsv"
  (cd "$ARCH" && $PREPARE_EXTRACTION)
}

# report.py reads the count from the callgrind file; a run that wrote none, or no summary, failed.
# NAME is the archive without its extension (Z65000, S65000, R20000), EXT its extension (ZIP).
count_instructions() {
  local name=$1 ext=${2:-ZIP} out="$RESULTS/callgrind.$1.out"
  say "callgrind on $name.$ext"
  (cd "$ARCH" && valgrind --tool=callgrind --callgrind-out-file="$out" \
     "$UPDESC" "$name.$ext" DESC.TXT > /dev/null 2>&1) || die "callgrind failed on $name.$ext"
  grep -q '^summary:' "$out" 2> /dev/null || die "callgrind gave no count for $name.$ext"
}

# Both kinds of run must take the path they are timed for and see every member, or the
# figures mean nothing.
check_updesc_runs() {
  local name=$1 ext=$2 count=$3 out
  out=$(cd "$ARCH" && "$UPDESC" "$name.$ext" DESC.TXT) ||
    die "updesc $name.$ext DESC.TXT did not exit 0: $out"
  [[ $out == "UPDESC "* ]] || die "updesc printed no banner: $out"
  [[ $out == *"| $count File"* && $out == *"No FILE_ID.DIZ found..."* &&
     $out == *"Exit Code = 0" ]] ||
    die "updesc $name.$ext DESC.TXT is not a survey-only run over $count members: $out"
  (cd "$ARCH" && $PREPARE_EXTRACTION)
  out=$(cd "$ARCH" && "$UPDESC" "${name}D.$ext" NEW.TXT) ||
    die "updesc ${name}D.$ext NEW.TXT did not exit 0: $out"
  [[ $out == *"| $((count + 1)) Files"* && -s $ARCH/NEW.TXT && ! -e $ARCH/FILE_ID.DIZ ]] ||
    die "updesc ${name}D.$ext NEW.TXT did not extract FILE_ID.DIZ: $out"
  (cd "$ARCH" && $PREPARE_EXTRACTION)
}

# ---------------------------------------------------------------- what the report reads

write_settings() {
  local tools
  tools="$(hyperfine --version), $(unzip -v | head -n 1 | awk '{print $1, $2}'), bsdtar $(bsdtar --version | awk '{print $2}'), $($SEVEN_ZIP | awk 'NF {print $1, $2, $3; exit}'), $(arj | awk 'NF {sub(/,$/, "", $3); print $1, $2, $3; exit}'), unar $(unar -v 2>&1 | head -n 1)"
  {
    echo "DATE=$(date -u +%Y-%m-%dT%H:%MZ)"
    echo "TOOLS=$tools"
    echo "SEVEN_ZIP=$SEVEN_ZIP"
    echo "UPDESC=${UPDESC:-}"
    [[ -z ${UPDESC:-} ]] || echo "UPDESC_BYTES=$(stat -c %s "$UPDESC")"
    echo "RUNS=$RUNS"
    echo "WARMUP=$WARMUP"
    echo "MEM_RUNS=$MEM_RUNS"
    echo "ZIP_SIZES=$ZIP_SIZES"
    [[ $SKIP_STREAMED == 1 ]] || echo "STREAMED_SIZES=$STREAMED_SIZES"
    [[ $SKIP_RAR == 1 ]] || echo "RAR_SIZES=$RAR_SIZES"
    echo "ARCH=$ARCH"
    echo "PEERS_ONLY=$PEERS_ONLY"
    echo "SKIP_CALLGRIND=$SKIP_CALLGRIND"
  } > "$RESULTS/settings"
}

write_inputs() {
  local row name kind members ext
  for row in "${ROWS[@]}"; do
    read -r name kind members <<< "$row"
    ext=$(extension "$kind")
    printf '%s\t%s\t%s\t%s\n' "$name" "$kind" "$members" \
      "$(awk -v b="$(stat -c %s "$ARCH/$name.$ext")" 'BEGIN { printf "%.1f", b / 1048576 }')"
  done > "$RESULTS/inputs.tsv"
}

# ---------------------------------------------------------------- main

main() {
  install_tools
  pick_seven_zip
  [[ $PEERS_ONLY == 1 ]] || build_updesc
  make_inputs
  : > "$RESULTS/hyperfine.log"
  : > "$RESULTS/memory.tsv"
  rm -f "$RESULTS"/callgrind.*.out "$RESULTS"/survey-*.json "$RESULTS"/extract-*.json

  local n
  for n in $ZIP_SIZES; do ROWS+=("Z$n zip $n"); done
  if [[ $SKIP_ARJ != 1 ]]; then
    for n in $ARJ_SIZES; do ROWS+=("A$n arj $n"); done
  fi
  if [[ $SKIP_STREAMED != 1 ]]; then
    for n in $STREAMED_SIZES; do ROWS+=("S$n zip $n"); done
  fi
  [[ $SKIP_LARGE == 1 ]] || ROWS+=("$LARGE_NAME zip $LARGE_COUNT")
  if [[ $SKIP_LIBRARY != 1 ]]; then
    for n in $LIBRARY_SIZES; do ROWS+=("S$n 7z $n" "T$n tgz $n"); done
  fi
  if [[ $SKIP_RAR != 1 ]]; then
    for n in $RAR_SIZES; do ROWS+=("R$n rar $n" "V$n rar5 $n"); done
  fi

  local row name kind count
  if [[ $PEERS_ONLY != 1 ]]; then
    check_updesc_runs Z1 ZIP 1
    for row in "${ROWS[@]}"; do
      read -r name kind count <<< "$row"
      check_updesc_runs "$name" "$(extension "$kind")" "$count"
    done
  fi

  for row in "${ROWS[@]}"; do
    read -r name kind _ <<< "$row"
    time_row "$name" "$kind"
    measure_memory "$name" "$kind"
  done
  if [[ $PEERS_ONLY != 1 && $SKIP_CALLGRIND != 1 ]]; then
    for n in 1 $ZIP_SIZES; do count_instructions "Z$n"; done
    if [[ $SKIP_STREAMED != 1 ]]; then
      for n in $STREAMED_SIZES; do count_instructions "S$n"; done
    fi
    if [[ $SKIP_RAR != 1 ]]; then
      for n in 1 $RAR_SIZES; do count_instructions "R$n" RAR; count_instructions "V$n" RAR; done
    fi
  fi

  write_settings
  write_inputs
  local status=0
  local -a strict=()
  [[ $STRICT != 1 ]] || strict=(--strict)
  python3 "$SCRIPT_DIR/report.py" "$RESULTS" "${strict[@]}" > "$RESULTS/report.md" || status=$?
  cat "$RESULTS/report.md"
  say "report, hyperfine JSON and callgrind output in $RESULTS"
  exit "$status"
}

main "$@"
