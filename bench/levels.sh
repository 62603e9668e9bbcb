#!/usr/bin/env bash
# Calibrates the web page's strength levels (web/src/levels.js): each level
# plays the one below it under fastchess with the native engine, with the
# very limits the page sends at its default time a move ("go nodes N
# movetime 1000"), from the openings
# of bench/openings-balanced.epd, each opening once with either colour. A
# benchmark: it prints one line per pair (games, wins/draws/losses of the
# stronger level, its score) and asserts nothing; it is not run by CI.
#
#   bench/levels.sh [engine] [fastchess] [games]
#
#   engine     default build-release/tarnwick
#   fastchess  path of the fastchess binary; default $FASTCHESS
#   games      games per pair, even (default 40)
#
# Environment (all optional):
#   LEVELS_PAIRS   the upper levels of the pairs to play (default "2 3 4 5 6 7 8")
#   LEVELS_TOP_MS  the time a move of full strength in these matches (default
#                  500: the page gives it 1000 or its clock, which is only stronger;
#                  500 keeps the top pair's 40 games to some twenty minutes)
#   LEVELS_OUT     where PGNs and fastchess's output go (default a new directory under /tmp)
#
# The engine plays without its book (no book file where it runs), one game at
# a time. A move may overrun its time by 0.5 s before fastchess calls it lost
# on time: on a busy machine the time a move alone lost most games of full
# strength to the clock, which the page does not keep without a clock. Games
# end by fastchess's adjudication when both sides agree on a score of 6 pawns
# for 4 moves, and as a draw at move 150.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

engine=${1:-$repo/build-release/tarnwick}
fastchess=${2:-${FASTCHESS:-}}
games=${3:-40}
pairs=${LEVELS_PAIRS:-2 3 4 5 6 7 8}
top_ms=${LEVELS_TOP_MS:-500}

script=levels.sh
source "$here/fastchess-args.sh"

out=${LEVELS_OUT:-$(mktemp -d /tmp/levels.XXXXXX)}
mkdir -p "$out/engine-dir"
out=$(cd "$out" && pwd)

# Each level's nodes, read from the page's own table.
read -r -a nodes < <(cd "$repo/web/src" && node --input-type=module -e "
  const { LEVELS } = await import('./levels.js');
  console.log(LEVELS.map((l) => l.nodes ?? 0).join(' '));")
move_ms=1000  # the page's default time a move, the cap of the levels without a clock

# fastchess's options for one level: nodes and the time a move, as on the page.
level_args() {
  local n=${nodes[$(($1 - 1))]}
  if ((n > 0)); then echo "nodes=$n st=$(awk -v ms="$move_ms" 'BEGIN { print ms / 1000 }')"
  else echo "st=$(awk -v ms="$top_ms" 'BEGIN { print ms / 1000 }')"; fi
}

echo "engine: $engine; $games games per pair; machine: $(nproc) cores; $(uptime)"
printf '%-9s %-34s %5s %4s %4s %4s %6s\n' pair "limits (upper / lower)" games W D L score
for upper in $pairs; do
  lower=$((upper - 1))
  fc=("$fastchess"
    -engine "cmd=$engine" "name=level$upper" "dir=$out/engine-dir" option.OwnBook=false $(level_args "$upper")
    -engine "cmd=$engine" "name=level$lower" "dir=$out/engine-dir" option.OwnBook=false $(level_args "$lower")
    -openings "file=$repo/bench/openings-balanced.epd" format=epd order=random -srand 29
    -each timemargin=500
    -rounds $((games / 2)) -games 2 -repeat -concurrency 1 -recover
    -resign movecount=4 score=600 twosided=true -maxmoves 150
    -pgnout "file=$out/level$upper.pgn" append=false)
  (cd "$out" && nice "${fc[@]}") >"$out/level$upper.out" 2>&1 || echo "fastchess ended with status $? (see $out/level$upper.out)"
  awk -v up="level$upper" -v pair="$upper vs $lower" -v limits="$(level_args "$upper") / $(level_args "$lower")" '
    /^Finished game [0-9]+ \(/ {
      white = $4; sub(/^\(/, "", white); result = $7
      games++
      if (result == "1/2-1/2") d++
      else if ((result == "1-0") == (white == up)) w++
      else l++
    }
    END { printf "%-9s %-34s %5d %4d %4d %4d %5.1f%%\n", pair, limits, games, w, d, l, games ? 100 * (w + d / 2) / games : 0 }' "$out/level$upper.out"
done
echo "PGNs and fastchess output: $out"
