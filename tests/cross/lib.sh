# shellcheck shell=bash
# Shared by tests/cross/windows.sh and tests/cross/arm64.sh (sourced, not run):
# drives one engine process at a time through two fifos, every wait bounded so
# that a hung engine fails its check instead of stalling the run, and keeps the
# tally of checks. The engine's answers are compared with the native build's.

export LC_ALL=C   # EPOCHREALTIME with a decimal point
trap '' PIPE      # a write to an engine that died fails the check, not the script

cross_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
native_build=${TARNWICK_NATIVE_BUILD:-$cross_root/build}
native_engine=$native_build/tarnwick
native_tool=$native_build/tarnwick-book
eco=${TARNWICK_ECO:-/usr/share/scid/data/scid.eco}

source "$cross_root/tests/signature.sh"
readonly Bench5Nodes=$bench5_nodes
readonly Perft5Leaves=4865609
# A reply of the book long after the start, where it holds a few of the legal
# moves only: a misread book would answer another or search.
readonly BookLine="e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6"
# shellcheck disable=SC2034 # for windows.sh
readonly MovePattern='^bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder [a-h][1-8][a-h][1-8][qrbn]?)?$'

passed=0
failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() {
  echo "FAIL: $1${2:+: $2}"
  failed=$((failed + 1))
}
# finish: the closing tally; the status is non-zero when any check failed.
finish() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}

# The clock in microseconds, in the variable named by $1: the read loops below
# run once per line of output, a search writes hundreds, and a subshell for
# each would make the reader lag far behind the engine.
now_us() { printf -v "$1" '%s' "${EPOCHREALTIME/./}"; }
now() {
  local us
  now_us us
  echo "$us"
}
seconds_since() { # START_US: elapsed seconds with one decimal
  local us=$(($(now) - $1))
  printf '%d.%d' $((us / 1000000)) $((us % 1000000 / 100000))
}
# read_line SECONDS_US: one line of output into line, waiting at most that
# long. A CR before the LF is counted in engine_crs and dropped, so that one
# wrong line end fails its own check rather than every wait for a line.
read_line() {
  local timeout
  printf -v timeout '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000))
  IFS= read -r -t "$timeout" -u "$engine_from" line || return
  if [[ $line == *$'\r' ]]; then
    line=${line%$'\r'}
    engine_crs=$((engine_crs + 1))
  fi
}

# Needs the native engine and book tool as the reference and the book's maker.
# The one argument of a test script, a build directory, as an absolute path;
# the usage on standard error (and failure) otherwise.
build_dir_argument() {
  if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: tests/cross/$(basename "$0") BUILD-DIR" >&2
    return 1
  fi
  (cd "$1" && pwd)
}

require_native() {
  if [ ! -x "$native_engine" ] || [ ! -x "$native_tool" ]; then
    echo "FAIL: no native build in $native_build (cmake --preset release && cmake --build --preset release --target tarnwick tarnwick-book, or set TARNWICK_NATIVE_BUILD)"
    exit 1
  fi
  if [ ! -f "$eco" ]; then
    echo "FAIL: no opening catalogue at $eco (Debian: scid-data)"
    exit 1
  fi
}

# engine_start DIR EOL COMMAND...: starts COMMAND with DIR as its working
# directory; engine_send ends each line with EOL ($'\n' or $'\r\n').
engine_start() {
  local dir=$1
  engine_eol=$2
  shift 2
  engine_fifos=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-cross-fifo.XXXXXX")
  mkfifo "$engine_fifos/in" "$engine_fifos/out"
  # The redirections are opened before the exec, so the fifos below open even
  # when the command cannot start.
  (cd "$dir" && exec "$@" <"$engine_fifos/in" >"$engine_fifos/out" 2>"$engine_fifos/err") &
  engine_pid=$!
  exec {engine_to}>"$engine_fifos/in" {engine_from}<"$engine_fifos/out"
  transcript=()
  engine_crs=0
}

engine_send() {
  local line
  for line; do printf '%s%s' "$line" "$engine_eol" 1>&"$engine_to" 2>/dev/null || return 1; done
}

# engine_until REGEX SECONDS: reads lines into got (and transcript) up to the
# first one that matches REGEX; false when SECONDS pass or the output ends first.
engine_until() {
  local pattern=$1 deadline now left line
  now_us now
  deadline=$((now + $2 * 1000000))
  got=()
  while true; do
    now_us now
    left=$((deadline - now))
    ((left > 0)) || return 1
    read_line "$left" || return 1
    got+=("$line")
    transcript+=("$line")
    [[ $line =~ $pattern ]] && return 0
  done
}

# engine_drain SECONDS: reads the rest of the output until the engine closes it.
engine_drain() {
  local deadline now left line
  now_us now
  deadline=$((now + $1 * 1000000))
  while now_us now && left=$((deadline - now)) && ((left > 0)) && read_line "$left"; do
    transcript+=("$line")
  done
}

# count_matching REGEX: how many lines of got match.
count_matching() {
  local line n=0
  for line in "${got[@]}"; do [[ $line =~ $1 ]] && n=$((n + 1)); done
  echo "$n"
}

# engine_quit NAME: "quit", then checks that the engine exits with status 0
# and that every line it wrote ended in a single LF.
engine_quit() {
  local name=$1 deadline=$(($(now) + 30000000)) status
  engine_send quit
  exec {engine_to}>&-
  engine_drain 30
  while kill -0 "$engine_pid" 2>/dev/null && (($(now) < deadline)); do sleep 0.1; done
  if kill -0 "$engine_pid" 2>/dev/null; then
    kill "$engine_pid" 2>/dev/null
    wait "$engine_pid" 2>/dev/null
    fail "$name: exits on quit" "still running after 30 s, killed"
  else
    wait "$engine_pid"
    status=$?
    if ((status == 0)); then pass "$name: exits on quit"; else fail "$name: exits on quit" "status $status"; fi
  fi
  if ((engine_crs == 0)); then
    pass "$name: every output line ends in one LF"
  else
    fail "$name: every output line ends in one LF" "$engine_crs of ${#transcript[@]} lines end in CR LF"
  fi
  exec {engine_from}<&-
  rm -rf "$engine_fifos"
}

# native_output COMMAND...: what the native engine writes for these command
# lines, up to its exit.
native_output() {
  printf '%s\n' "$@" quit | timeout 60 "$native_engine"
}

# make_book DIR: the default book, made by the native book tool, in DIR.
make_book() {
  (cd "$1" && "$native_tool" build Tarnwick.bok "$eco" >/dev/null)
}

# book_moves BOOK MOVES...: the book's replies after MOVES, one per line.
book_moves() {
  "$native_tool" show "$@" | awk 'NR > 1 { print $1 }'
}

# compare NAME EXPECTED ACTUAL: one check of two texts, the difference shown.
compare() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1" "differs from the native engine:"
    diff <(echo "$2") <(echo "$3") | head -n 20
  fi
}

# check_handshake NAME: "uci" answers as the native engine does.
check_handshake() {
  local expected
  expected=$(native_output uci)
  if engine_send uci && engine_until '^uciok$' 60; then
    compare "$1: uci" "$expected" "$(printf '%s\n' "${got[@]}")"
  else
    fail "$1: uci" "no uciok in 60 s; got: ${got[*]:0:5}"
  fi
}

# check_bench NAME: "bench 5" counts the nodes the native engine counts.
check_bench() {
  if engine_send "bench 5" && engine_until '^[0-9]+ nodes [0-9]+ nps$' 120; then
    local nodes=${got[-1]%% *}
    if [ "$nodes" = "$Bench5Nodes" ]; then
      pass "$1: bench 5 = $Bench5Nodes nodes (${got[-1]})"
    else
      fail "$1: bench 5" "$nodes nodes, not $Bench5Nodes"
    fi
  else
    fail "$1: bench 5" "no total in 120 s"
  fi
}

# check_perft NAME: "perft 5" from the start, split by root move as natively.
check_perft() {
  local expected
  expected=$(native_output "perft 5")
  if engine_send "position startpos" "perft 5" && engine_until '^Nodes searched: ' 120; then
    if [ "${got[-1]}" != "Nodes searched: $Perft5Leaves" ]; then
      fail "$1: perft 5" "${got[-1]}, not $Perft5Leaves"
    else
      compare "$1: perft 5 = $Perft5Leaves leaves" "$expected" "$(printf '%s\n' "${got[@]}")"
    fi
  else
    fail "$1: perft 5" "no total in 120 s"
  fi
}

# check_book NAME BOOK: with BOOK as Tarnwick.bok in the engine's working
# directory, a "go" with a clock answers from the book: a move the book holds,
# with no search before it (only the lines naming the book move and its
# static score). At the start and deep in a line.
check_book() {
  local moves answer
  for moves in "" "$BookLine"; do
    local where=${moves:+after $moves}
    where=${where:-at the start}
    if ! engine_send "position startpos${moves:+ moves $moves}" "go wtime 60000 btime 60000" ||
      ! engine_until '^bestmove' 60; then
      fail "$1: book move $where" "no bestmove in 60 s"
      continue
    fi
    answer=${got[-1]#bestmove }
    answer=${answer%% *}
    # shellcheck disable=SC2086
    if (($(count_matching '^info (currmove|nps)') > 0)); then
      fail "$1: book move $where" "searched instead: ${got[0]}"
    elif ! book_moves "$2" $moves | grep -qx "$answer"; then
      fail "$1: book move $where" "$answer is not a reply of the book"
    else
      pass "$1: book move $where ($answer)"
    fi
  done
}
