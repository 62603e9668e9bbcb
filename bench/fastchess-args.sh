# Sourced by the bench scripts that play games under fastchess: checks their
# common arguments (engine, fastchess, games) and makes both paths absolute.
# Expects $engine, $fastchess and $games set, and $script naming the caller
# ($fastchess_from: how the caller takes the path, if not as its second argument).

if [[ -z $fastchess || ! -x $fastchess ]]; then
  cat >&2 <<EOF2
fastchess not found: give its path as ${fastchess_from:-the second argument} or in FASTCHESS.
Build it outside this repository, for example:
  git clone https://github.com/Disservin/fastchess /work/ext/fastchess
  make -C /work/ext/fastchess -j2
  FASTCHESS=/work/ext/fastchess/fastchess bench/$script
EOF2
  exit 2
fi
if [[ ! -x $engine ]]; then
  echo "no executable engine at $engine" >&2
  exit 1
fi
if ((games < 2 || games % 2)); then
  echo "games must be an even number of at least 2" >&2
  exit 1
fi
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
fastchess=$(cd "$(dirname "$fastchess")" && pwd)/$(basename "$fastchess")
