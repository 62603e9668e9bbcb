#!/usr/bin/env bash
# Time and peak memory of "tarnwick-book build" on generated databases of a
# million games and more. Builds nothing; asserts nothing.
#
#   bench/book-memory.sh path/to/build-dir [games]
#
# The build directory holds tarnwick-book and tarnwick-make-pgn. The PGN files
# go to $TARNWICK_BENCH_DIR (default /tmp/tarnwick-book-bench) and are kept
# there for later runs; delete them when done (a million games is about 600 MB).
#   fresh-N.pgn  N games, each new: an opening of the catalogue (a few far more
#                often than the rest), then random legal moves. Nearly every
#                full line is distinct.
#   pool10000-N.pgn  N games drawn from 10,000 such games, again a few far
#                more often than the rest: the distinct lines stay at most
#                10,000 however many games there are.
# Each comes in the size given and a tenth of it, to compare.
# For each file and each set of options it prints the wall time, the peak
# resident memory (/usr/bin/time -v) and the exit status ("1" where the lines
# read do not fit in a book without --limit).
set -u

build=${1:?usage: $0 path/to/build-dir [games]}
games=${2:-1000000}
small=$((games / 10))
pool=10000
dir=${TARNWICK_BENCH_DIR:-/tmp/tarnwick-book-bench}
catalogue=/usr/share/scid/data/scid.eco
tool=$build/tarnwick-book
maker=$build/tarnwick-make-pgn

for program in "$tool" "$maker" /usr/bin/time; do
  if [[ ! -x $program ]]; then
    echo "missing: $program (build the tools; /usr/bin/time is Debian's package time)" >&2
    exit 1
  fi
done
openings=()
[[ -r $catalogue ]] && openings=(--openings "$catalogue")
mkdir -p "$dir" || exit 1

# make NAME GAMES [POOL]: the file, generated once.
make_pgn() {
  local file=$dir/$1.pgn
  if [[ ! -s $file ]]; then
    echo "generating $file ..." >&2
    "$maker" --games "$2" --pool "${3:-0}" "${openings[@]}" "$file.part" && mv "$file.part" "$file" || exit 1
  fi
  echo "$file"
}

# measure FILE OPTIONS...: one line of the table.
measure() {
  local file=$1
  shift
  local log=$dir/time.log
  /usr/bin/time -v "$tool" build "$@" "$dir/out.bok" "$file" >/dev/null 2>"$log"
  local status wall peak
  status=$(awk -F': ' '/Exit status/ { print $2 }' "$log")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$log")
  printf '%-22s %-24s %10s %10s MB %6s\n' "$(basename "$file")" "${*:-(defaults)}" "$wall" "$peak" "$status"
}

files=("$(make_pgn "fresh-$small" "$small")" "$(make_pgn "fresh-$games" "$games")"
       "$(make_pgn "pool$pool-$small" "$small" $pool)" "$(make_pgn "pool$pool-$games" "$games" $pool)")
echo
for file in "${files[@]}"; do
  printf '%s: %s bytes, %s games\n' "$(basename "$file")" "$(stat -c %s "$file")" "$(grep -c '^\[Event ' "$file")"
done
echo
printf '%-22s %-24s %10s %13s %6s\n' file options wall peak status
for file in "${files[@]}"; do
  measure "$file"
  measure "$file" --limit 27032
  measure "$file" --plies 16 --limit 5000
done
rm -f "$dir/out.bok" "$dir/time.log"
