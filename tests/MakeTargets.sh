#!/usr/bin/env bash
# The make targets as a new user or a testing framework meets them: in a copy
# of the tracked files alone (no build directory), make builds the engine and
# the book tool, make EXE=path/name writes the engine there, make install lays
# out the engine, the book tool and the book under DESTDIR and PREFIX, a
# compiler named by CXX= or CC= replaces the one the build was set up with,
# make test runs (a selection of) the tests and make clean leaves the copy as
# it came.
#
#   tests/MakeTargets.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: $0 SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tracked files as they stand in the source tree (edits included).
clone=$work/copy
mkdir "$clone"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$clone"
else
  echo "not a git checkout: copying the tree without its build directories" >&2
  tar -C "$source_dir" --exclude='./build*' -cf - . | tar -xf - -C "$clone"
fi
cd "$clone"
before=$(find . | sort)

make >"$work/make.log" 2>&1 || { tail -30 "$work/make.log"; fail "make"; }
[ -x build-release/tarnwick ] || fail "make built no engine"
[ -x build-release/tarnwick-book ] || fail "make built no book tool"

# The framework's way: a name of its choosing in a directory that may not exist yet.
make EXE="$work/out/tarnwick-dev" >"$work/make-exe.log" 2>&1 || { tail -30 "$work/make-exe.log"; fail "make EXE"; }
[ -x "$work/out/tarnwick-dev" ] || fail "make EXE=... wrote no engine"
last=$("$work/out/tarnwick-dev" bench 2 </dev/null | tail -1)
[[ $last =~ ^[0-9]+\ nodes\ [0-9]+\ nps$ ]] || fail "bench's last line is '$last'"

# Installed as a distribution would package it: these three files and nothing
# else. The book is built from scid-data's catalogue, as the copy has none.
[ -f /usr/share/scid/data/scid.eco ] || fail "make install needs scid-data's /usr/share/scid/data/scid.eco"
stage=$work/stage
make install DESTDIR="$stage" PREFIX=/usr >"$work/make-install.log" 2>&1 || { tail -30 "$work/make-install.log"; fail "make install"; }
installed=$(cd "$stage" && find . -type f -o -type l | sort | tr '\n' ' ')
[ "$installed" = "./usr/bin/tarnwick ./usr/bin/tarnwick-book ./usr/share/tarnwick/Tarnwick.bok " ] ||
  fail "make install laid out: $installed"
[ -x "$stage/usr/bin/tarnwick" ] && [ -x "$stage/usr/bin/tarnwick-book" ] || fail "installed programs are not executable"
last=$("$stage/usr/bin/tarnwick" bench 2 </dev/null | tail -1)
[[ $last =~ ^[0-9]+\ nodes\ [0-9]+\ nps$ ]] || fail "the installed engine's bench ends with '$last'"
"$stage/usr/bin/tarnwick-book" check "$stage/usr/share/tarnwick/Tarnwick.bok" >/dev/null 2>&1 || fail "the installed book fails its check"
# Started in the book's directory, as the README tells a GUI to, the engine
# answers the start position from its book: a bestmove with no search before it.
coproc engine { cd "$stage/usr/share/tarnwick" && exec "$stage/usr/bin/tarnwick"; }
engine_pid=$engine_PID
exec {to_engine}>&"${engine[1]}" {from_engine}<&"${engine[0]}"
printf 'uci\nposition startpos\ngo movetime 5000\n' >&"$to_engine"
reply=""
while IFS= read -r -t 120 line <&"$from_engine"; do
  reply+="$line"$'\n'
  [[ $line == bestmove* ]] && break
done
echo quit >&"$to_engine" || true
exec {to_engine}>&- {from_engine}<&-
wait "$engine_pid" || true
[[ $reply == *bestmove* ]] || fail "the installed engine gave no bestmove"
[[ $reply != *"info "*depth* && $reply == *"info string book move "* ]] ||
  fail "the installed engine searched instead of playing from its book"

# Another compiler on the command line rebuilds with it, the way a testing
# framework names one (CC= for the C compiler family, CXX= for the C++ one),
# and counts the same bench nodes; make test then switches back to g++.
uses_clang() { readelf -p .comment "$1" 2>/dev/null | grep -q "clang version"; }
switch=0
if command -v clang++ >/dev/null && command -v readelf >/dev/null; then switch=1; else
  echo "no clang++ or readelf: the compiler switch is not checked" >&2
fi
if [ $switch = 1 ]; then
  make -j EXE=tarnwick-clang CC=clang >"$work/make-clang.log" 2>&1 || { tail -30 "$work/make-clang.log"; fail "make CC=clang"; }
  uses_clang tarnwick-clang || fail "make CC=clang did not build with clang"
  [ "$(./tarnwick-clang bench 2 </dev/null | tail -1 | cut -d' ' -f1)" = "${last%% *}" ] ||
    fail "the clang build counts other bench nodes than the first build"
  rm tarnwick-clang
fi

make test CXX=g++ CTEST_ARGS='-R Smoke' >"$work/make-test.log" 2>&1 || { tail -30 "$work/make-test.log"; fail "make test"; }
grep -q "100% tests passed" "$work/make-test.log" || fail "make test ran no passing test"
if [ $switch = 1 ]; then
  ! uses_clang build-release/tarnwick || fail "make test CXX=g++ after a clang build still built with clang"
fi

make clean >/dev/null 2>&1 || fail "make clean"
after=$(find . | sort)
[ "$before" = "$after" ] || fail "make clean left: $(comm -13 <(echo "$before") <(echo "$after") | head -5)"
echo "make targets: all good"
