#!/usr/bin/env bash
# Does a change make the engine stronger? Plays two builds against each other
# under fastchess, from the balanced openings kept beside this script, each
# opening once with either colour, until a sequential probability ratio test
# decides (or the game limit is reached), then prints the result and the
# verdict. Not run by CI.
#
#   bench/sprt.sh NEW BASE [options]
#
#   NEW, BASE  the two engine binaries, e.g. the branch's build and main's build
#              (make EXE=/tmp/new/tarnwick on each)
#
# Options (defaults in brackets):
#   --tc TC           time control, fastchess syntax [8+0.08]
#   --elo0 E --elo1 E the test's hypotheses: H0 "NEW gains E0", H1 "NEW gains E1" [0 5]
#   --alpha A --beta B  its error rates [0.05 0.05]
#   --model M         normalized (Elo bounds in normalized Elo), logistic or bayesian [normalized]
#   --games N         at most N games, even; the test stops earlier when it decides [20000]
#   --no-sprt         play exactly --games games and only measure the Elo difference
#   --concurrency N   games played at once [number of cores]
#   --openings FILE   start positions, .epd or .pgn [bench/openings-balanced.epd]
#   --seed N          seed of the openings' random order [chosen and printed]
#   --book FILE       start every game from the start position, each engine
#                     playing its first moves from FILE as its Tarnwick.bok
#   --base-book FILE  BASE's book instead of FILE (with --book)
#   --option NAME=V   a UCI option for both engines (repeatable), e.g. Hash=16
#   --no-adjudication play every game to its end (by default a game is decided
#                     once both engines score it 6 pawns or more for 3 moves
#                     each, and drawn from move 34 on once both score it within
#                     0.2 pawns for 8 moves each)
#   --out DIR         where the PGN, fastchess's log and output go [new directory under /tmp; kept]
#   --fastchess PATH  the fastchess binary [$FASTCHESS]
#
# Each engine runs in an empty directory of its own, so neither loads a book
# by accident: the engine reads Tarnwick.bok from its working directory. The
# games start from positions of the openings file, where a book is not
# consulted anyway; --book is for testing a book or its use.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

usage() {
  cat >&2 <<'EOF2'
usage: bench/sprt.sh NEW BASE [--tc TC] [--elo0 E] [--elo1 E] [--alpha A] [--beta B]
         [--model M] [--games N] [--no-sprt] [--concurrency N] [--openings FILE]
         [--seed N] [--book FILE [--base-book FILE]] [--option NAME=VALUE]...
         [--no-adjudication] [--out DIR] [--fastchess PATH]
bench/sprt.sh --help tells more.
EOF2
  exit 2
}
bad() {
  echo "sprt.sh: $*" >&2
  usage
}

tc=8+0.08 elo0=0 elo1=5 alpha=0.05 beta=0.05 model=normalized games=20000 sprt=1
concurrency=$(nproc 2>/dev/null || echo 1)
openings=$here/openings-balanced.epd seed='' book='' base_book='' adjudicate=1 out=''
fastchess=${FASTCHESS:-}
uci_options=()
positional=()

while (($#)); do
  arg=$1
  shift
  case $arg in
    -h | --help)
      sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
      exit 0
      ;;
    --no-sprt) sprt= ;;
    --no-adjudication) adjudicate= ;;
    --*=*) set -- "${arg%%=*}" "${arg#*=}" "$@" ;;
    --tc | --elo0 | --elo1 | --alpha | --beta | --model | --games | --concurrency | \
      --openings | --seed | --book | --base-book | --option | --out | --fastchess)
      (($#)) || bad "$arg needs a value"
      value=$1
      shift
      case $arg in
        --tc) tc=$value ;;
        --elo0) elo0=$value ;;
        --elo1) elo1=$value ;;
        --alpha) alpha=$value ;;
        --beta) beta=$value ;;
        --model) model=$value ;;
        --games) games=$value ;;
        --concurrency) concurrency=$value ;;
        --openings) openings=$value ;;
        --seed) seed=$value ;;
        --book) book=$value ;;
        --base-book) base_book=$value ;;
        --option) uci_options+=("$value") ;;
        --out) out=$value ;;
        --fastchess) fastchess=$value ;;
      esac
      ;;
    -*) bad "unknown option $arg" ;;
    *) positional+=("$arg") ;;
  esac
done

((${#positional[@]} == 2)) || bad "give two engines, NEW and BASE"
new=${positional[0]} base=${positional[1]}

number='^-?[0-9]+([.][0-9]+)?$'
if ! [[ $games =~ ^[0-9]+$ ]] || ((games < 2 || games % 2)); then
  bad "--games must be an even number of at least 2"
fi
if ! [[ $concurrency =~ ^[0-9]+$ ]] || ((concurrency < 1)); then
  bad "--concurrency must be a positive number"
fi
[[ -z $seed || $seed =~ ^[0-9]+$ ]] || bad "--seed must be a number"
[[ -n $tc && $tc != *[[:space:]]* ]] || bad "--tc must be a time control such as 8+0.08"
[[ $elo0 =~ $number && $elo1 =~ $number ]] || bad "--elo0 and --elo1 must be numbers"
awk -v a="$elo0" -v b="$elo1" 'BEGIN { exit !(a < b) }' || bad "--elo0 must be below --elo1"
for p in "$alpha" "$beta"; do
  if ! [[ $p =~ $number ]] || ! awk -v p="$p" 'BEGIN { exit !(p > 0 && p < 0.5) }'; then
    bad "--alpha and --beta must be numbers between 0 and 0.5"
  fi
done
case $model in normalized | logistic | bayesian) ;; *) bad "--model must be normalized, logistic or bayesian" ;; esac
for o in ${uci_options[@]+"${uci_options[@]}"}; do
  [[ $o == ?*=* ]] || bad "--option takes NAME=VALUE, not $o"
done
[[ -z $base_book || -n $book ]] || bad "--base-book goes with --book"
for f in "$openings" "$book" "$base_book"; do
  [[ -z $f || -r $f ]] || { echo "sprt.sh: cannot read $f" >&2; exit 1; }
done
case $openings in
  *.epd) openings_format=epd ;;
  *.pgn) openings_format=pgn ;;
  *) bad "--openings must name an .epd or a .pgn file" ;;
esac

# fastchess and NEW are checked as the other bench scripts check theirs.
# shellcheck disable=SC2034  # read by fastchess-args.sh
script=sprt.sh engine=$new fastchess_from="--fastchess PATH"
source "$here/fastchess-args.sh"
new=$engine
if [[ ! -x $base ]]; then
  echo "no executable engine at $base" >&2
  exit 1
fi
base=$(cd "$(dirname "$base")" && pwd)/$(basename "$base")
openings=$(cd "$(dirname "$openings")" && pwd)/$(basename "$openings")

# The engines' working directories: empty, or holding only the book asked for.
work=$(mktemp -d /tmp/sprt-engines.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new" "$work/base"
if [[ -n $book ]]; then
  cp "$book" "$work/new/Tarnwick.bok"
  cp "${base_book:-$book}" "$work/base/Tarnwick.bok"
fi

# "id name" of an engine that answers uci, in its own directory.
uci_name() {
  local reply
  reply=$(cd "$2" && printf 'uci\nquit\n' | timeout 10 "$1" 2>/dev/null) || true
  grep -q '^uciok' <<<"$reply" || return 1
  sed -n 's/^id name //p' <<<"$reply" | head -n 1
}
# The node total of its bench, the signature of what its search computes.
bench_nodes() {
  (cd "$2" && timeout 120 "$1" bench 2>/dev/null) | awk '
    /^[0-9]+ nodes [0-9]+ nps$/ { n = $1 } /^Nodes searched *:/ { n = $NF } END { print n ? n : "?" }'
}

no_uci() {
  echo "$1 does not answer uci with uciok" >&2
  exit 1
}
new_id=$(uci_name "$new" "$work/new") || no_uci "$new"
base_id=$(uci_name "$base" "$work/base") || no_uci "$base"
new_nodes=$(bench_nodes "$new" "$work/new") base_nodes=$(bench_nodes "$base" "$work/base")

out=${out:-$(mktemp -d /tmp/sprt.XXXXXX)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
seed=${seed:-$((RANDOM * 32768 + RANDOM))}

fc=("$fastchess"
  -engine "cmd=$new" name=new "dir=$work/new"
  -engine "cmd=$base" name=base "dir=$work/base"
  -each "tc=$tc")
for o in ${uci_options[@]+"${uci_options[@]}"}; do
  fc+=("option.$o")
done
if [[ -z $book ]]; then
  fc+=(-openings "file=$openings" "format=$openings_format" order=random -srand "$seed")
fi
fc+=(-rounds $((games / 2)) -games 2 -concurrency "$concurrency" -recover -ratinginterval 10)
if [[ -n $sprt ]]; then
  fc+=(-sprt "elo0=$elo0" "elo1=$elo1" "alpha=$alpha" "beta=$beta" "model=$model")
fi
if [[ -n $adjudicate ]]; then
  fc+=(-resign movecount=3 score=600 twosided=true -draw movenumber=34 movecount=8 score=20)
fi
fc+=(-pgnout "file=$out/games.pgn" append=false
  -log "file=$out/fastchess.log" level=warn append=false)

echo "new:       $new ($new_id), bench $new_nodes nodes"
echo "base:      $base ($base_id), bench $base_nodes nodes"
if [[ $new_nodes == "$base_nodes" && $new_nodes != "?" ]]; then
  echo "           (the same bench signature: the search computes the same; only timing can differ)"
fi
echo "fastchess: $fastchess ($("$fastchess" --version 2>&1 | head -n 1))"
if [[ -n $book ]]; then
  echo "openings:  from the start position, books $book (new), ${base_book:-$book} (base)"
else
  echo "openings:  $openings ($(grep -c . "$openings") positions, random order, seed $seed), both colours each"
fi
if [[ -n $sprt ]]; then
  echo "test:      SPRT elo0=$elo0 elo1=$elo1 alpha=$alpha beta=$beta ($model Elo), at most $games games"
else
  echo "test:      none, $games games"
fi
echo "games:     $tc, concurrency $concurrency, output: $out"
echo "machine:   $(nproc) cores; $(uptime)"
echo "${fc[*]}"
echo

# Progress, one line per report. Ctrl-C stops fastchess, which ends its games;
# what was played is then summarised as usual.
trap : INT
started=$SECONDS
status=0
# fastchess saves its state (config.json) in its working directory: keep it with the logs.
(cd "$out" && exec "${fc[@]}") 2>&1 | tee -i "$out/fastchess.out" | (
  trap '' INT
  exec awk '
    /^Results of / { block = 1; elo = llr = games = ""; next }
    block && /^Elo:/ { elo = $0; sub(/, nElo.*/, "", elo) }
    block && /^Games:/ { games = $0; sub(/, Points.*/, "", games) }
    block && /^LLR:/ { llr = $0 }
    block && /^-+$/ { block = 0; print games "; " elo (llr == "" ? "" : "; " llr); fflush() }
    /^Finished game .*(loses on time|disconnects|stalls|illegal)/ { print; fflush() }'
) || status=$?
trap - INT
elapsed=$((SECONDS - started))

# The summary: the games and their ends from fastchess's game lines, the Elo
# difference and the LLR from its last report (both from NEW's side). An
# interrupted run ends without a report: its figures are those of the last one.
awk -v sprt="$sprt" -v elo0="$elo0" -v elo1="$elo1" -v model="$model" \
  -v status="$status" -v elapsed="$elapsed" -v games_max="$games" '
  /^Results of / { block = 1; next }
  block && /^Elo:/ { elo = $2 " +/- " $4; nelo = $6 " +/- " $8; sub(/,$/, "", elo) }
  block && /^Games:/ { reported = $2; sub(/,$/, "", reported) }
  block && /^Ptnml/ { ptnml = substr($0, index($0, "[")); sub(/\].*/, "]", ptnml) }
  block && /^LLR:/ {
    llr = $2
    # "LLR: 1.23 (41.8%) (-2.94, 2.94) [0.00, 5.00]": the bounds are the pair in parentheses
    if (match($0, /\(-?[0-9.]+, -?[0-9.]+\)/)) {
      split(substr($0, RSTART + 1, RLENGTH - 2), b, ", "); lower = b[1]; upper = b[2]
    }
  }
  block && /^-+$/ { block = 0 }
  /^Tournament was interrupted/ { interrupted = 1 }
  # Finished game 7 (new vs base): 1-0 {White mates}
  /^Finished game [0-9]+ \(/ {
    white = $4; sub(/^\(/, "", white); black = $6; sub(/\):$/, "", black); result = $7
    if (result == "1/2-1/2") d++
    else if (result == "1-0" || result == "0-1") {
      if ((result == "1-0") == (white == "new")) w++; else l++
    }
    reason = $0; sub(/^[^{]*\{/, "", reason); sub(/\}.*$/, "", reason)
    culprit = reason ~ /^White/ ? white : (reason ~ /^Black/ ? black : "")
    if (reason ~ /loses on time/) tloss[culprit]++
    if (reason ~ /disconnects|stalls/) crash[culprit]++
    if (reason ~ /illegal move/) illegal[culprit]++
  }
  END {
    g = w + d + l
    print ""
    print "== result, from the side of new"
    printf "games:      %d, in %d:%02d min", g, elapsed / 60, elapsed % 60
    if (interrupted) printf " (interrupted)"
    else if (status != 0) printf " (fastchess ended with status %d: see its output)", status
    print ""
    if (g == 0) exit
    printf "W/D/L:      %d/%d/%d (%.1f%% of the points)\n", w, d, l, 100 * (w + d / 2) / g
    printf "mishaps:    time losses %d/%d, crashes %d/%d, illegal moves %d/%d (new/base)\n",
      tloss["new"], tloss["base"], crash["new"], crash["base"], illegal["new"], illegal["base"]
    if (reported == "") {
      print "Elo, LLR:   no report yet (fastchess reports every 20 games)"
      exit
    }
    if (reported + 0 != g) print "            (what follows is from the last report, after " reported " games)"
    printf "Elo:        %s (95%%), normalized Elo %s\n", elo, nelo
    if (ptnml != "") print "pairs:      " ptnml " (pairs scoring 0, 0.5, 1, 1.5, 2 points)"
    if (!sprt) {
      print "verdict:    none asked for (--no-sprt): the Elo interval is the answer"
      exit
    }
    printf "LLR:        %s, bounds [%s, %s] (elo0=%s elo1=%s, %s Elo)\n", llr, lower, upper, elo0, elo1, model
    if (llr == "" || lower == "") verdict = "no verdict: no LLR reported"
    else if (llr + 0 >= upper + 0) verdict = "H1 accepted: the change gains (new is stronger than base)"
    else if (llr + 0 <= lower + 0) verdict = "H0 accepted: the change does not gain (not the elo1 it was tested for)"
    else if (interrupted) verdict = "no verdict yet: interrupted with the LLR between its bounds"
    else if (status != 0) verdict = "no verdict yet: fastchess stopped with the LLR between its bounds"
    else verdict = "no verdict yet: the limit of " games_max " games was reached with the LLR between its bounds"
    print "verdict:    " verdict
  }' "$out/fastchess.out"
echo
echo "games, log and fastchess output: $out"
if ((status)) && ! grep -q '^Tournament was interrupted' "$out/fastchess.out"; then
  exit 1
fi
