#!/usr/bin/env bash
# The Windows build under wine:
#
#   tests/cross/windows.sh BUILD-DIR
#
# BUILD-DIR holds tarnwick.exe and tarnwick-book.exe (the windows preset
# builds them in build-windows/, as scripts/cross does). The native build in
# build/ (the release preset's, or TARNWICK_NATIVE_BUILD) is the reference and
# makes the opening book. wine runs in a prefix of its own in a
# temporary directory, made at the first start. One session with LF line ends
# and the same session with CR LF: the handshake, bench, perft, book moves,
# then with the book off a search after the hash table was resized twice, a
# search ended by "stop", a ponder search ended by "ponderhit" and a clock
# search that ends by itself. Each check prints a PASS or FAIL line; the
# status is non-zero when any failed.
set -uo pipefail
# shellcheck source=tests/cross/lib.sh
source "$(dirname "$0")/lib.sh"
build=$(build_dir_argument "$@") || exit 2
require_native
if ! command -v wine >/dev/null; then
  echo "FAIL: wine is missing (Debian: wine wine64)"
  exit 1
fi
for program in tarnwick.exe tarnwick-book.exe; do
  if [ ! -f "$build/$program" ]; then
    echo "FAIL: no $program in $build"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-windows.XXXXXX")
# No .NET or HTML runtime in the prefix: the engine needs neither, and wine
# would try to install them at the first start.
export WINEDEBUG=-all WINEPREFIX="$work/prefix" WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
engine=(wine "$build/tarnwick.exe")

started=$(now)
if timeout 300 "${engine[@]}" </dev/null >/dev/null 2>&1; then
  pass "wine starts the engine (first start, new prefix: $(seconds_since "$started") s)"
else
  fail "wine starts the engine" "no clean exit at the end of input"
  finish
  exit
fi
# Left to itself the wine server ends a few seconds after its last program,
# and each session would wait for a new one.
wineserver -p
started=$(now)
timeout 60 "${engine[@]}" </dev/null >/dev/null 2>&1
echo "wine's next start: $(seconds_since "$started") s"

book_dir=$work/book
mkdir -p "$book_dir" "$work/tool"
make_book "$book_dir"
# The Windows book tool writes the same bytes (binary mode, same layout), and
# replaces a book that is already there.
cp "$eco" "$work/tool/catalogue.eco"
for round in new replacing; do
  if (cd "$work/tool" && timeout 120 wine "$build/tarnwick-book.exe" build Tarnwick.bok catalogue.eco >/dev/null 2>&1) &&
    cmp -s "$work/tool/Tarnwick.bok" "$book_dir/Tarnwick.bok"; then
    pass "tarnwick-book.exe builds the native tool's book ($round file)"
  else
    fail "tarnwick-book.exe builds the native tool's book ($round file)"
  fi
done

# after_answer NAME: no second bestmove follows the one just read.
after_answer() {
  if engine_send isready && engine_until '^readyok$' 60 && (($(count_matching '^bestmove') == 0)); then
    pass "$1"
  else
    fail "$1" "a second bestmove or no readyok: ${got[*]}"
  fi
}

# released_search NAME GO RELEASE: GO searches (info lines, no bestmove) until
# RELEASE is sent, then answers once.
released_search() {
  local name=$1
  if ! engine_send "$2" || ! engine_until '^info depth' 60; then
    fail "$name" "no search output in 60 s: ${got[*]:0:3}"
    return
  fi
  if (($(count_matching '^bestmove') > 0)); then
    fail "$name" "bestmove before $3"
    return
  fi
  if engine_send "$3" && engine_until '^bestmove' 60 && [[ ${got[-1]} =~ $MovePattern ]]; then
    after_answer "$name (${got[-1]})"
  else
    fail "$name" "no well-formed bestmove in 60 s after $3: ${got[*]: -1}"
  fi
}

session() {
  local name=$1
  engine_start "$book_dir" "$2" "${engine[@]}"
  check_handshake "$name"
  check_bench "$name"
  check_perft "$name"
  check_book "$name" "$book_dir/Tarnwick.bok"
  engine_send "setoption name OwnBook value false" "ucinewgame"
  # The table's memory comes and goes by Windows' own aligned calls here.
  if engine_send "setoption name Hash value 256" "setoption name Hash value 16" "go depth 6" &&
    engine_until '^bestmove' 60 && [[ ${got[-1]} =~ $MovePattern ]]; then
    after_answer "$name: Hash 256 then 16, then a search (${got[-1]})"
  else
    fail "$name: Hash 256 then 16, then a search" "no well-formed bestmove in 60 s"
  fi
  engine_send "position startpos moves d2d4"
  released_search "$name: go infinite, stop: one bestmove" "go infinite" stop
  engine_send "position startpos moves e2e4 e7e5"
  released_search "$name: go ponder, ponderhit: one bestmove" "go ponder wtime 2000 btime 2000" ponderhit
  if engine_send "position startpos moves e2e4 c7c5" "go wtime 2000 btime 2000" &&
    engine_until '^bestmove' 60 && [[ ${got[-1]} =~ $MovePattern ]]; then
    after_answer "$name: go wtime 2000 btime 2000 ends by itself (${got[-1]})"
  else
    fail "$name: go wtime 2000 btime 2000 ends by itself" "no well-formed bestmove in 60 s"
  fi
  engine_quit "$name"
}

started=$(now)
session "LF" $'\n'
session "CR LF" $'\r\n'
echo "sessions: $(seconds_since "$started") s"
finish
