#!/usr/bin/env bash
# Time safety on very fast clocks: self-play matches of the engine and of
# Debian's stockfish under fastchess, on a quiet machine and beside one busy
# process, with every UCI line logged so that each move's time used can be set
# against the clock it had. A benchmark: it prints figures and asserts nothing.
#
#   bench/timesafety.sh [engine] [fastchess] [games]
#
#   engine     default build-release/tarnwick
#   fastchess  path of the fastchess binary; default $FASTCHESS
#   games      games per cell, even (default 20)
#
# Environment (all optional):
#   TIMESAFETY_TCS      time controls, fastchess syntax (default "0.2+0.01 1+0.01 40/2";
#                       "2/0.5" is 2 moves in 0.5 s, slow to play out)
#   TIMESAFETY_LOADS    "quiet busy" (default), or one of them
#   TIMESAFETY_ENGINES  "tarnwick stockfish" (default), or one of them
#   STOCKFISH           default /usr/games/stockfish
#   TIMESAFETY_OUT      where logs and PGNs go (default a new directory under /tmp; kept)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

engine=${1:-$repo/build-release/tarnwick}
fastchess=${2:-${FASTCHESS:-}}
games=${3:-20}
tcs=${TIMESAFETY_TCS:-0.2+0.01 1+0.01 40/2}
loads=${TIMESAFETY_LOADS:-quiet busy}
engines=${TIMESAFETY_ENGINES:-tarnwick stockfish}
stockfish=${STOCKFISH:-/usr/games/stockfish}
openings=$here/timesafety-openings.epd

script=timesafety.sh
source "$here/fastchess-args.sh"

out=${TIMESAFETY_OUT:-$(mktemp -d /tmp/timesafety.XXXXXX)}
mkdir -p "$out/engine-dir"
out=$(cd "$out" && pwd)
cells=$out/cells.tsv
: >"$cells"

# The engine reads its book from its working directory. The games start from
# the openings file, where the book is not consulted, but the engine starts up
# as it does in real use.
book_tool=$(dirname "$engine")/tarnwick-book
eco=/usr/share/scid/data/scid.eco
if [[ -x $book_tool && -r $eco && ! -e $out/engine-dir/Tarnwick.bok ]]; then
  (cd "$out/engine-dir" && "$book_tool" build Tarnwick.bok "$eco" >/dev/null)
fi

busy_pid=
stop_busy() {
  if [[ -n $busy_pid ]]; then
    kill "$busy_pid" 2>/dev/null || true
    wait "$busy_pid" 2>/dev/null || true
    busy_pid=
  fi
}
trap stop_busy EXIT

run_cell() {
  local who=$1 tc=$2 load=$3
  local cmd opts=()
  case $who in
    tarnwick) cmd=$engine ;;
    stockfish)
      cmd=$stockfish
      # One thread, as the engine has; the default hash is fine at these speeds.
      opts=(option.Threads=1)
      ;;
    *) echo "unknown engine $who" >&2; return 1 ;;
  esac
  if [[ ! -x $cmd ]]; then
    echo "skipping $who: no executable at $cmd" >&2
    return 0
  fi
  local tag
  tag=$who-$(tr '/+.' '_p_' <<<"$tc")-$load
  local log=$out/$tag.log pgn=$out/$tag.pgn
  rm -f "$log" "$pgn"

  if [[ $load == busy ]]; then
    # One process that wants a whole core for itself, beside the two games.
    yes >/dev/null &
    busy_pid=$!
  fi
  local loadavg
  loadavg=$(uptime | sed 's/.*load average: //')
  echo
  echo "== $who $tc $load (load average before: $loadavg)"
  local fc=("$fastchess"
    -engine "cmd=$cmd" "name=${who}-1" "dir=$out/engine-dir"
    -engine "cmd=$cmd" "name=${who}-2" "dir=$out/engine-dir"
    -each "tc=$tc" "${opts[@]}"
    -openings "file=$openings" format=epd order=sequential
    -rounds $((games / 2)) -games 2 -concurrency 2
    -pgnout "file=$pgn" timeleft=true nodes=true latency=true
    -log "file=$log" level=trace engine=true append=false)
  echo "${fc[*]}"
  # fastchess saves its state (config.json) in its working directory: keep it with the logs.
  (cd "$out" && "${fc[@]}") >"$out/$tag.out" 2>&1 || echo "fastchess ended with status $? (see $out/$tag.out)"
  grep -E '^Finished game' "$out/$tag.out" | grep -ci 'time' | sed 's/^/games ended on time: /' || true
  stop_busy
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$who" "$tc" "$load" "$loadavg" "$log" "$pgn" >>"$cells"
}

echo "engine:    $engine"
echo "fastchess: $fastchess ($("$fastchess" --version 2>&1 | head -n 1))"
echo "stockfish: $stockfish"
echo "games per cell: $games, openings: $openings, output: $out"
echo "machine: $(nproc) cores; $(uptime)"

for load in $loads; do
  for tc in $tcs; do
    for who in $engines; do
      run_cell "$who" "$tc" "$load"
    done
  done
done

python3 "$here/timesafety_report.py" "$cells"
echo
echo "logs and PGNs: $out"
