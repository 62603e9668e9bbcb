#!/usr/bin/env bash
# Where a built engine stands on this machine: its speed figures, each beside
# a reference engine's (or another build's) measured in the same run. Builds
# nothing; asserts nothing.
#
#   bench/compare.sh path/to/tarnwick [runs]
#
# Every figure is the median of <runs> (default 5) measurements, taken in
# interleaved pairs (ours, then the reference, again and again) on one core
# (taskset -c $CPU), so that a drift of the machine's speed between pairs
# cancels in the pair's ratio; the ratio shown is the median of the pairs'.
#   bench      our "bench" Nodes/second; /usr/games/ethereal-chess "bench" NPS
#   TEST       our generator test's generations per second
#   perft 6    from the start: ours against /usr/games/stockfish "go perft 6"
#   search     nodes/s of "go movetime $MOVETIME" (Hash 16, one thread) in the
#              start position, a middlegame and a rook ending, against
#              /usr/games/glaurung (and /usr/games/toga2)
#   windows    with WINDOWS_EXE=path/to/tarnwick.exe: its bench under wine
#              against the Linux engine's (LINUX_ENGINE, default the engine
#              given), as the search's own speed (Nodes/second, from the bench's
#              search time) and as wall time (start-up included)
#   web        with WEB=1: the page's engine (web/dist, bash scripts/web
#              --build) in chromium with threads against the engine given, by
#              bench/web-speed.mjs (BENCH, WEB_DIST as there)
# Reference engines that are not installed are left out (apt-get install
# stockfish ethereal-chess glaurung toga2). Perft and search are timed from
# outside by bench/uci-time.py, the same way for every engine, start-up left
# out. Other settings:
#   CPU=n            the core to run on (default: the last one)
#   BASE=path        another build of ours (e.g. an older commit's), measured
#                    beside ours in every row but windows and web
#   MOVETIME=ms      the searches' time (default 3000)
#   ROWS="bench test perft search windows web"   the rows to measure
set -u

engine=${1:?usage: $0 path/to/tarnwick [runs]}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
timer=$here/uci-time.py
cpu=${CPU:-$(($(nproc) - 1))}
movetime=${MOVETIME:-3000}
rows=${ROWS:-bench test perft search windows web}
stockfish=/usr/games/stockfish
ethereal=/usr/games/ethereal-chess
searchers=()
for e in /usr/games/glaurung /usr/games/toga2; do [[ -x $e ]] && searchers+=("$e"); done
perft6=119060324

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
[[ -x $engine ]] || { echo "no executable engine at $engine" >&2; exit 1; }
engine=$(absolute "$engine")
base=${BASE:-}
if [[ -n $base ]]; then
  [[ -x $base ]] || { echo "no executable engine at BASE=$base" >&2; exit 1; }
  base=$(absolute "$base")
fi

# The runs start in another directory, where a relative path names nothing.
[[ -n ${WINDOWS_EXE:-} && -e $WINDOWS_EXE ]] && WINDOWS_EXE=$(absolute "$WINDOWS_EXE")
[[ -n ${LINUX_ENGINE:-} && -e $LINUX_ENGINE ]] && LINUX_ENGINE=$(absolute "$LINUX_ENGINE")

pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")

# Run everything in an empty directory, so that no book file is loaded.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.3f", a / b; else print "n/a" }'; }
list() { local IFS=' '; echo "$*"; }
# med ARRAY-NAME: median of the array's values
med() { local -n values=$1; ((${#values[@]})) && printf '%s\n' "${values[@]}" | median || echo n/a; }
mega() { awk -v a="$1" 'BEGIN { if (a + 0 > 0) printf "%.2f M", a / 1e6; else print "n/a" }'; }

summary=()
row() { summary+=("$(printf '%-34s | %-24s | %-32s | %s' "$1" "$2" "$3" "$4")"); }

echo "engine: $engine${base:+   base: $base}"
echo "runs:   $runs, interleaved, on core $cpu${pin[*]:+ (taskset)}"
echo "cpu:    $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo

want() { [[ " $rows " == *" $1 "* ]]; }

# --- bench: the search's speed, next to ethereal's -------------------------------
bench_nps() { # "bench" Nodes/second of the engine $1
  timeout 600 "${pin[@]}" "$1" bench </dev/null 2>/dev/null | sed -n 's/^Nodes\/second *: *\([0-9.]*\).*/\1/p' | tail -1
}
ethereal_nps() {
  timeout 600 "${pin[@]}" "$ethereal" bench </dev/null 2>/dev/null | sed -n 's/^NPS *: *\([0-9.]*\).*/\1/p' | tail -1
}
if want bench; then
  ours=() theirs=() pairs=() bases=() basepairs=()
  for ((i = 0; i < runs; i++)); do
    a=$(bench_nps "$engine")
    [[ -n $a ]] && ours+=("$a")
    if [[ -x $ethereal ]]; then
      b=$(ethereal_nps)
      [[ -n $b ]] && theirs+=("$b")
      [[ -n $a && -n $b ]] && pairs+=("$(ratio "$a" "$b")")
    fi
    if [[ -n $base ]]; then
      c=$(bench_nps "$base")
      [[ -n $c ]] && bases+=("$c")
      [[ -n $a && -n $c ]] && basepairs+=("$(ratio "$a" "$c")")
    fi
  done
  echo "bench Nodes/second   : $(med ours)   [$(list "${ours[@]}")]"
  if [[ -x $ethereal ]]; then
    echo "ethereal bench NPS   : $(med theirs)   [$(list "${theirs[@]}")]"
    echo "  ours / ethereal    : $(med pairs)   [pairs: $(list "${pairs[@]}")]"
    row "bench nodes/s" "$(mega "$(med ours)")" "ethereal $(mega "$(med theirs)")" "$(med pairs)x"
  else
    echo "ethereal bench NPS   : not installed ($ethereal)"
    row "bench nodes/s" "$(mega "$(med ours)")" "(no ethereal)" ""
  fi
  if [[ -n $base ]]; then
    echo "base bench           : $(med bases)   [$(list "${bases[@]}")]"
    echo "  ours / base        : $(med basepairs)   [pairs: $(list "${basepairs[@]}")]"
    row "bench nodes/s, ours / base" "" "base $(mega "$(med bases)")" "$(med basepairs)x"
  fi
  echo
fi

# --- TEST: generations per second in the start position ----------------------------
test_nps() {
  printf 'TEST\nquit\n' | "${pin[@]}" "$1" 2>/dev/null | grep -m1 '^Nodes=' | sed -n 's/.*NPS=\([0-9.eE+]*\).*/\1/p'
}
if want test; then
  ours=() bases=() basepairs=()
  for ((i = 0; i < runs; i++)); do
    a=$(test_nps "$engine")
    [[ -n $a ]] && ours+=("$a")
    if [[ -n $base ]]; then
      c=$(test_nps "$base")
      [[ -n $c ]] && bases+=("$c")
      [[ -n $a && -n $c ]] && basepairs+=("$(ratio "$a" "$c")")
    fi
  done
  echo "TEST generations/s   : $(med ours)   [$(list "${ours[@]}")]"
  row "TEST generations/s" "$(mega "$(med ours)")" "" ""
  if [[ -n $base ]]; then
    echo "base TEST            : $(med bases)   [$(list "${bases[@]}")]"
    echo "  ours / base        : $(med basepairs)   [pairs: $(list "${basepairs[@]}")]"
    row "TEST, ours / base" "" "base $(mega "$(med bases)")" "$(med basepairs)x"
  fi
  echo
fi

# --- perft 6 from the start, next to stockfish's ---------------------------------
perft_time() { # seconds of COMMAND on ENGINE, or "fail" when the count is wrong
  local out
  out=$(timeout 900 "${pin[@]}" python3 "$timer" perft "$1" -- "$2" 2>/dev/null)
  [[ ${out#* } == "$perft6" ]] && echo "${out%% *}" || echo fail
}
if want perft; then
  ours=() theirs=() pairs=() bases=() basepairs=()
  for ((i = 0; i < runs; i++)); do
    a=$(perft_time "$engine" 'perft 6')
    ours+=("$a")
    if [[ -x $stockfish ]]; then
      b=$(perft_time "$stockfish" 'go perft 6')
      theirs+=("$b")
      pairs+=("$(ratio "$a" "$b")")
    fi
    if [[ -n $base ]]; then
      c=$(perft_time "$base" 'perft 6')
      bases+=("$c")
      basepairs+=("$(ratio "$a" "$c")")
    fi
  done
  if [[ " ${ours[*]} " == *" fail "* ]]; then echo "perft 6: WRONG NODE COUNT (or no answer) from our engine"; fi
  good=($(printf '%s\n' "${ours[@]}" | grep -v fail))
  echo "perft 6 seconds      : $(med good)   [$(list "${ours[@]}")]"
  if [[ -x $stockfish ]]; then
    good=($(printf '%s\n' "${theirs[@]}" | grep -v fail))
    echo "stockfish go perft 6 : $(med good)   [$(list "${theirs[@]}")]"
    echo "  time ours / sf     : $(printf '%s\n' "${pairs[@]}" | grep -v n/a | median)   [pairs: $(list "${pairs[@]}")]"
    row "perft 6 (s)" "$(med ours | grep -v fail)" "stockfish $(med good)" "$(printf '%s\n' "${pairs[@]}" | grep -v n/a | median)x the time"
  else
    echo "stockfish go perft 6 : not installed ($stockfish)"
    row "perft 6 (s)" "$(med ours)" "(no stockfish)" ""
  fi
  if [[ -n $base ]]; then
    good=($(printf '%s\n' "${bases[@]}" | grep -v fail))
    echo "base perft 6         : $(med good)   [$(list "${bases[@]}")]"
    echo "  time ours / base   : $(printf '%s\n' "${basepairs[@]}" | grep -v n/a | median)   [pairs: $(list "${basepairs[@]}")]"
    row "perft 6, time ours / base" "" "base $(med good)" "$(printf '%s\n' "${basepairs[@]}" | grep -v n/a | median)x"
  fi
  echo
fi

# --- search nodes/s at a fixed move time, next to Glaurung's (and Toga's) ---------
search_nps() { # nodes/s of ENGINE in FEN
  local out
  out=$(timeout $((movetime / 1000 + 120)) "${pin[@]}" python3 "$timer" search --fen "$2" --movetime "$movetime" --hash 16 "$1" 2>/dev/null)
  echo "${out%% *}"
}
if want search; then
  names=(start middlegame "rook ending")
  fens=("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
    "8/5pk1/6p1/7p/R7/6P1/5PKP/r7 w - - 0 40")
  others=("${searchers[@]}")
  [[ -n $base ]] && others+=("$base")
  for ((p = 0; p < ${#fens[@]}; p++)); do
    ours=()
    declare -A got=() paired=()
    for ((i = 0; i < runs; i++)); do
      a=$(search_nps "$engine" "${fens[p]}")
      ours+=("$a")
      for e in "${others[@]}"; do
        b=$(search_nps "$e" "${fens[p]}")
        got[$e]+="$b "
        paired[$e]+="$(ratio "$a" "$b") "
      done
    done
    line="$(mega "$(med ours)")"
    echo "search ${names[p]} (go movetime $movetime): ours $(med ours) nodes/s   [$(list "${ours[@]}")]"
    refs="" rats=""
    for e in "${others[@]}"; do
      label=$(basename "$e")
      [[ $e == "$base" ]] && label=base
      vals=(${got[$e]})
      prs=(${paired[$e]})
      pr=$(printf '%s\n' "${prs[@]}" | grep -v n/a | median)
      echo "  $label: $(med vals)   [${got[$e]% }]   ours / $label: $pr   [pairs: ${paired[$e]% }]"
      refs+="$label $(mega "$(med vals)"); " rats+="$pr / "
    done
    row "search nodes/s, ${names[p]}" "$line" "${refs%; }" "${rats% / }"
    unset got paired
  done
  ((${#searchers[@]})) || echo "  (no glaurung or toga2 installed to compare with)"
  echo
fi

# --- Windows under wine against Linux --------------------------------------------
if want windows && [[ -n ${WINDOWS_EXE:-} ]]; then
  linux=${LINUX_ENGINE:-$engine}
  if ! command -v wine >/dev/null; then
    echo "windows: no wine (apt-get install wine wine64)"
  else
    export WINEDEBUG=${WINEDEBUG:--all}
    # The wine server starts once, off the measured core, and stays for the runs.
    wineserver -p >/dev/null 2>&1 || true
    wine cmd /c exit >/dev/null 2>&1
    bench_fields() { # Nodes/second and wall milliseconds of: RUNNER... bench
      local start out
      start=$(date +%s%N)
      out=$(timeout 600 "${pin[@]}" "$@" bench </dev/null 2>/dev/null | tr -d '\r')
      echo "$(sed -n 's/^Nodes\/second *: *\([0-9]*\).*/\1/p' <<<"$out") $((($(date +%s%N) - start) / 1000000))"
    }
    np=() nw=() wp=() ww=() rp=() rw=()
    for ((i = 0; i < runs; i++)); do
      read -r a aw <<<"$(bench_fields "$linux")"
      read -r b bw <<<"$(bench_fields wine "$WINDOWS_EXE")"
      np+=("$a") nw+=("$aw") wp+=("$b") ww+=("$bw")
      rp+=("$(ratio "$b" "$a")") rw+=("$(ratio "$aw" "$bw")")
    done
    echo "windows bench under wine: $(med wp) nodes/s [$(list "${wp[@]}")], wall ms [$(list "${ww[@]}")]"
    echo "linux bench             : $(med np) nodes/s [$(list "${np[@]}")], wall ms [$(list "${nw[@]}")]"
    echo "  search speed wine / linux: $(med rp)   [pairs: $(list "${rp[@]}")]"
    echo "  wall speed wine / linux  : $(med rw)   [pairs: $(list "${rw[@]}")]"
    row "windows (wine) / linux, bench" "$(mega "$(med wp)")" "linux $(mega "$(med np)")" "$(med rp) (wall $(med rw))"
    echo
  fi
fi

# --- the browser against native ------------------------------------------------
if want web && [[ -n ${WEB:-} ]]; then
  out=$(CPU=$cpu "${pin[@]}" node "$here/web-speed.mjs" "$engine" "$runs" 2>&1)
  echo "$out"
  r=$(sed -n 's/^web\/native: \([0-9.]*\).*/\1/p' <<<"$out")
  w=$(sed -n 's/.*in chromium (threads): median \([0-9]*\).*/\1/p' <<<"$out")
  n=$(sed -n 's/.* native .*: median \([0-9]*\).*/\1/p' <<<"$out")
  row "browser (threads) / native, ${BENCH:-bench}" "$(mega "$w")" "native $(mega "$n")" "${r:-n/a}"
  echo
fi

echo "summary (medians; ratios are medians of interleaved pairs, ours / reference):"
printf '%-34s | %-24s | %-32s | %s\n' "measure" "tarnwick" "reference" "ratio"
printf '%s\n' "${summary[@]}"
