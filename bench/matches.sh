#!/usr/bin/env bash
# Matches of the engine against Debian's engines under fastchess, with its PV
# checks on, and one summary line per opponent. A benchmark: it prints figures
# and asserts nothing; it is not run by CI.
#
#   bench/matches.sh [engine] [fastchess] [games] [tc]
#
#   engine     default build-release/tarnwick (its book tool, tarnwick-book, beside it
#              builds Tarnwick.bok from scid-data's catalogue when both are there)
#   fastchess  path of the fastchess binary; default $FASTCHESS
#   games      games per opponent, even (default 100)
#   tc         time control, fastchess syntax (default 2+0.02), or nodes=N for
#              a fixed count of nodes a move for every engine: on a loaded
#              machine, where a clock would decide games, the games still count
#
# Environment (all optional):
#   MATCHES_OPPONENTS  any of "sf1800 sf2400 ethereal toga2 glaurung" (default all)
#   MATCHES_OUT        where logs, PGNs and fastchess's output go (default a new directory under /tmp; kept)
#   MATCHES_SUMMARY    only summarise MATCHES_OUT of an earlier run, play nothing (set to 1)
#
# Games start from the start position, so the engine plays from its book. The
# engine is called "tarnwick" in every game; warnings are counted by the engine
# they name, from fastchess's standard output (its log at level warn holds the
# same lines beside every UCI line, for the evidence).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

engine=${1:-$repo/build-release/tarnwick}
fastchess=${2:-${FASTCHESS:-}}
games=${3:-100}
tc=${4:-2+0.02}
opponents=${MATCHES_OPPONENTS:-sf1800 sf2400 ethereal toga2 glaurung}

limit="tc=$tc"
[[ $tc == nodes=* ]] && limit="tc=inf $tc"
script=matches.sh
source "$here/fastchess-args.sh"

out=${MATCHES_OUT:-$(mktemp -d /tmp/matches.XXXXXX)}
mkdir -p "$out/engine-dir"
out=$(cd "$out" && pwd)

book_tool=$(dirname "$engine")/tarnwick-book
eco=/usr/share/scid/data/scid.eco
if [[ ! -e $out/engine-dir/Tarnwick.bok ]]; then
  if [[ -x $book_tool && -r $eco ]]; then
    (cd "$out/engine-dir" && "$book_tool" build Tarnwick.bok "$eco" >/dev/null)
  else
    echo "note: no $book_tool or $eco: the engine plays without its book" >&2
  fi
fi

# The opponent's fastchess options: its command, then its options. One thread
# each, as the engine has.
opponent_args() {
  case $1 in
    sf1800) echo "cmd=/usr/games/stockfish option.Threads=1 option.UCI_LimitStrength=true option.UCI_Elo=1800" ;;
    sf2400) echo "cmd=/usr/games/stockfish option.Threads=1 option.UCI_LimitStrength=true option.UCI_Elo=2400" ;;
    ethereal) echo "cmd=/usr/games/ethereal-chess option.Threads=1" ;;
    toga2) echo "cmd=/usr/games/toga2" ;;
    glaurung) echo "cmd=/usr/games/glaurung option.Threads=1" ;;
    *) return 1 ;;
  esac
}

play() {
  local opp=$1 args
  args=$(opponent_args "$opp") || { echo "unknown opponent $opp" >&2; return 1; }
  local fc=("$fastchess"
    -engine "cmd=$engine" name=tarnwick "dir=$out/engine-dir"
    -engine $args "name=$opp"
    -each $limit
    -rounds $((games / 2)) -games 2 -concurrency 2 -recover -check-mate-pvs
    -pgnout "file=$out/$opp.pgn" append=false
    -log "file=$out/$opp.log" level=warn engine=true append=false)
  echo
  echo "== tarnwick vs $opp, $tc ($(uptime | sed 's/.*load average/load average/'))"
  echo "${fc[*]}"
  # fastchess saves its state (config.json) in its working directory: keep it with the logs.
  (cd "$out" && "${fc[@]}") >"$out/$opp.out" 2>&1 || echo "fastchess ended with status $? (see $out/$opp.out)"
}

# The engine a warning names: the word after its first "from", "by" or "engine".
named='function named(  i) {
  for (i = 2; i < NF; i++) if ($i == "from" || $i == "by" || $i == "engine") return $(i + 1)
  return "?"
}'

summarise() {
  echo
  echo "Per opponent, from the engine's side: games, wins/draws/losses, crashes (disconnects and stalls),"
  echo "illegal moves, time losses (engine/opponent), and fastchess's PV warnings naming the engine:"
  echo "illegal PV move, PV continuing after checkmate, after threefold or after the fifty-move rule"
  echo "(both expected: the engine does not end its lines at those draws), other PV warnings."
  printf '\n%-9s %5s %4s %4s %4s %5s %7s %7s %6s %6s %6s %6s %6s\n' \
    opponent games W D L crash illegal tloss illPV aftMt aft3f aft50 other
  for opp in $opponents; do
    [[ -r $out/$opp.out ]] || continue
    awk -v opp="$opp" "$named"'
      # Finished game 7 (white vs black): 1-0 {Black loses on time (99ms overrun)}
      /^Finished game [0-9]+ \(/ {
        white = $4; sub(/^\(/, "", white); black = $6; sub(/\):$/, "", black); result = $7
        reason = $0; sub(/^[^{]*\{/, "", reason); sub(/\}.*$/, "", reason)
        games++
        me = white == "tarnwick" ? "w" : "b"
        if (result == "1/2-1/2") d++
        else if ((result == "1-0") == (me == "w")) w++
        else if (result == "1-0" || result == "0-1") l++
        culprit = reason ~ /^White/ ? white : (reason ~ /^Black/ ? black : "")
        who = culprit == "tarnwick" ? "e" : "o"
        if (reason ~ /disconnects|stalls/) crash[who]++
        if (reason ~ /illegal move/) illegal[who]++
        if (reason ~ /loses on time/) tloss[who]++
      }
      /^Warning; / {
        kind = $0; sub(/^Warning; /, "", kind); sub(/ - .*/, "", kind)
        if (named() != "tarnwick") next
        if (kind == "Illegal PV move") ipv++
        else if (kind == "PV continues after checkmate") mt++
        else if (kind == "PV continues after threefold repetition") t3++
        else if (kind == "PV continues after fifty-move rule") f50++
        else other++
      }
      END {
        printf "%-9s %5d %4d %4d %4d %5s %7s %7s %6d %6d %6d %6d %6d\n", opp, games, w, d, l,
          crash["e"] + 0 "/" crash["o"] + 0, illegal["e"] + 0 "/" illegal["o"] + 0,
          tloss["e"] + 0 "/" tloss["o"] + 0, ipv, mt, t3, f50, other
      }' "$out/$opp.out"
  done
  echo "(crash, illegal and tloss: engine/opponent)"
  echo
  echo "Every fastchess warning, by kind and by the engine it names:"
  cat "$out"/*.out 2>/dev/null | awk "$named"'
    /^Warning; / {
      kind = $0; sub(/^Warning; /, "", kind); sub(/ - .*/, "", kind); sub(/ (from|by|engine) .*/, "", kind)
      n[kind " (" named() ")"]++ }
    END { for (k in n) printf "%7d  %s\n", n[k], k }' | sort -k2
}

if [[ -z ${MATCHES_SUMMARY:-} ]]; then
  echo "engine:    $engine"
  echo "fastchess: $fastchess ($("$fastchess" --version 2>&1 | head -n 1))"
  echo "games per opponent: $games at $tc, concurrency 2, output: $out"
  echo "machine: $(nproc) cores; $(uptime)"
  for opp in $opponents; do
    play "$opp"
  done
fi
summarise
echo
echo "logs, PGNs and fastchess output: $out"
