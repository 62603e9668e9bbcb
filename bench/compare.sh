#!/usr/bin/env bash
# Speed figures of a built engine, with reference engines measured side by side
# in the same run when they are installed. Builds nothing; asserts nothing.
#
#   bench/compare.sh path/to/tarnwick [runs]
#
# Prints the median of <runs> (default 5) measurements each:
#   - "TEST" in the start position: move generations per second (the NPS field);
#   - wall time of "perft 6" from the start position, and of /usr/games/stockfish
#     "go perft 6" run alternately with it, with the ratio of the two;
#   - our "bench" Nodes/second next to /usr/games/ethereal-chess "bench" NPS,
#     run in turn, with the ratio of the two medians and the median ratio of
#     the back-to-back pairs.
# Times come from date +%s%N around the whole process (start-up included, which
# is a few milliseconds for both engines).
set -u

engine=${1:?usage: $0 path/to/tarnwick [runs]}
runs=${2:-5}
stockfish=/usr/games/stockfish
ethereal=/usr/games/ethereal-chess
perft6=119060324

if [[ ! -x $engine ]]; then
  echo "no executable engine at $engine" >&2
  exit 1
fi
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")

# Run everything in an empty directory, so that no book file is loaded.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_ns() { date +%s%N; }
seconds_since() { awk -v a="$1" -v b="$(now_ns)" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'; }

# Wall time in seconds of: printf INPUT | PROGRAM ARGS..., when its output holds
# the expected text; "fail" otherwise.
timed_run() {
  local input=$1 expect=$2
  shift 2
  local start out
  start=$(now_ns)
  out=$(printf '%b' "$input" | "$@" 2>&1)
  local t
  t=$(seconds_since "$start")
  if grep -qF -- "$expect" <<<"$out"; then echo "$t"; else echo fail; fi
}

echo "engine: $engine"
echo "runs:   $runs (medians)"
echo "cpu:    $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# --- TEST: generator calls per second in the start position --------------------
nps=()
for ((i = 0; i < runs; i++)); do
  line=$(printf 'TEST\nquit\n' | "$engine" | grep -m1 '^Nodes=')
  nps+=("$(sed -n 's/.*NPS=\([0-9.eE+]*\).*/\1/p' <<<"$line")")
done
printf 'TEST (start position)   : %s generations/s   [runs: %s]\n' \
  "$(printf '%s\n' "${nps[@]}" | median | awk '{ printf "%.0f", $1 }')" "${nps[*]}"

# --- perft 6, alternating with the reference engine ------------------------------
ours=() theirs=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(timed_run 'perft 6\nquit\n' "Nodes searched: $perft6" "$engine")")
  if [[ -x $stockfish ]]; then
    theirs+=("$(timed_run 'go perft 6\nquit\n' "Nodes searched: $perft6" "$stockfish")")
  fi
done
if printf '%s\n' "${ours[@]}" | grep -q fail; then
  echo "perft 6: WRONG NODE COUNT from our engine [runs: ${ours[*]}]"
fi
ours_median=$(printf '%s\n' "${ours[@]}" | grep -v fail | median)
printf 'perft 6 (start position): %s s   [runs: %s]\n' "$ours_median" "${ours[*]}"
if [[ -x $stockfish ]]; then
  theirs_median=$(printf '%s\n' "${theirs[@]}" | grep -v fail | median)
  printf 'stockfish go perft 6    : %s s   [runs: %s]\n' "$theirs_median" "${theirs[*]}"
  awk -v a="$ours_median" -v b="$theirs_median" \
    'BEGIN { if (a > 0 && b > 0) printf "perft 6 time ratio      : %.2f (ours / stockfish)\n", a / b }'
else
  echo "stockfish go perft 6    : not installed ($stockfish)"
fi
echo

# --- bench: search speed next to the reference engine ----------------------------
bench_nps() { # our "bench" Nodes/second, or nothing when bench prints none
  timeout 600 "$engine" bench </dev/null 2>/dev/null | sed -n 's/^Nodes\/second *: *\([0-9.]*\).*/\1/p' | tail -1
}
ethereal_nps() {
  timeout 600 "$ethereal" bench </dev/null 2>/dev/null | sed -n 's/^NPS *: *\([0-9.]*\).*/\1/p' | tail -1
}
ours=() theirs=() ratios=()
for ((i = 0; i < runs; i++)); do
  a=$(bench_nps)
  [[ -n $a ]] && ours+=("$a")
  if [[ -x $ethereal ]]; then
    b=$(ethereal_nps)
    [[ -n $b ]] && theirs+=("$b")
    # Each pair ran back to back, so its ratio holds when the machine's speed
    # drifts between pairs.
    [[ -n $a && -n $b ]] && ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
  fi
done
if ((${#ours[@]} == 0)); then
  echo "bench Nodes/second      : n/a (this build's bench prints no Nodes/second line)"
else
  ours_median=$(printf '%s\n' "${ours[@]}" | median)
  printf 'bench Nodes/second      : %s   [runs: %s]\n' "$ours_median" "${ours[*]}"
fi
if ((${#theirs[@]} > 0)); then
  theirs_median=$(printf '%s\n' "${theirs[@]}" | median)
  printf 'ethereal bench NPS      : %s   [runs: %s]\n' "$theirs_median" "${theirs[*]}"
  if ((${#ours[@]} > 0)); then
    awk -v a="$ours_median" -v b="$theirs_median" \
      'BEGIN { if (a > 0 && b > 0) printf "bench nps ratio         : %.2f (ours / ethereal)\n", a / b }'
    printf 'pairwise ratio, median  : %s   [pairs: %s]\n' "$(printf '%s\n' "${ratios[@]}" | median)" "${ratios[*]}"
  fi
elif [[ ! -x $ethereal ]]; then
  echo "ethereal bench NPS      : not installed ($ethereal)"
fi
