#!/usr/bin/env bash
# The make targets as a new user or a testing framework meets them: in a copy
# of the tracked files alone (no build directory), make help names every
# target of the Makefile and builds nothing, make builds the engine and the
# book tool, make EXE=path/name writes the engine there, make install lays out
# the engine, the book tool and the book under DESTDIR and PREFIX, a compiler
# named by CXX= or CC= replaces the one the build was set up with, make test
# runs (a selection of) the tests and make clean leaves the copy as it came,
# with every directory that a build or a script makes removed.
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

# make help: the targets it names (in a command, the text before its
# description, the word after "make" that is no VAR=value; none for the
# default goal) are the Makefile's own, but for the one that only other
# targets use. From the copy as it came, it builds nothing.
internal=(switch-compiler)
make help >"$work/help.txt" 2>&1 || { cat "$work/help.txt"; fail "make help"; }
named=$(awk '{ command = $0; sub(/  .*/, "", command); n = split(command, word, " ")
               if (word[1] != "make") next
               target = "all"; for (i = 2; i <= n; i++) if (word[i] !~ /=/) { target = word[i]; break }
               print target }' "$work/help.txt" | sort -u)
# make's database, printed without running anything (-q); its status says
# only whether ":" is up to date.
declared=$({ make -pRrq : 2>/dev/null || true; } | sed -n 's/^\.PHONY: *//p' | tr ' ' '\n' | grep -vxF -f <(printf '%s\n' "${internal[@]}") |
  grep . | sort -u)
[ -n "$declared" ] || fail "no targets read from make's database"
[ "$named" = "$declared" ] || fail "make help names: $(echo $named); the Makefile has: $(echo $declared)"
[ "$(find . | sort)" = "$before" ] || fail "make help changed the tree"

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
[[ $reply != *"info currmove"* && $reply == *"info string book move "* ]] ||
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

# Every other directory a build makes, each with a file in it: each preset's
# (CMakePresets.json, read by CMake itself), each level's of make ARCH= as
# make would set it up, each that a script sets up without a preset, the
# release's dist/ and the page's bundle. A book made by scripts/start is the
# user's and stays.
cat >"$work/preset-dirs.cmake" <<'CMAKE'
file(READ CMakePresets.json presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" configurePresets ${i} name)
  set(dir_of_${name} "")
  string(JSON dir ERROR_VARIABLE missing GET "${presets}" configurePresets ${i} binaryDir)
  if(NOT missing)
    set(dir_of_${name} "${dir}")
  endif()
  string(JSON parent ERROR_VARIABLE missing GET "${presets}" configurePresets ${i} inherits)
  set(parent_${name} "")
  if(NOT missing)
    set(parent_${name} "${parent}")
  endif()
  list(APPEND names ${name})
endforeach()
foreach(name IN LISTS names)
  set(at ${name})
  while(dir_of_${at} STREQUAL "" AND NOT parent_${at} STREQUAL "")
    set(at ${parent_${at}})
  endwhile()
  if(NOT dir_of_${at} STREQUAL "")
    string(REPLACE "\${sourceDir}/" "" dir "${dir_of_${at}}")
    string(REPLACE "\${presetName}" "${name}" dir "${dir}")
    message("${dir}")
  endif()
endforeach()
CMAKE
made=$(cmake -P "$work/preset-dirs.cmake" 2>&1) || fail "reading the presets' build directories: $made"
[[ $made == *build-asan* ]] || fail "the presets' build directories read as: $made"
for level in native x86-64 x86-64-v2 x86-64-v3 x86-64-v4 armv8 universal; do
  dir=$(make -n ARCH=$level | sed -n 's/^cmake -S \. -B \([^ ]*\) .*/\1/p' | head -n 1)
  [ -n "$dir" ] || fail "make -n ARCH=$level sets up no build directory"
  made+=$'\n'$dir
done
scripts=$(ls scripts/* tests/*.sh tests/cross/*.sh bench/*.sh | grep -vx tests/MakeTargets.sh)
# shellcheck disable=SC2086
made+=$'\n'$(grep -ohE -- '-B +[^ $"]+' $scripts | sed 's/^-B *//')
made+=$'\n'$'dist\nweb/dist'
while read -r dir; do
  [ -n "$dir" ] && mkdir -p "$dir" && touch "$dir/made"
done <<<"$made"
echo "a user's book" >Tarnwick.bok

make clean >/dev/null 2>&1 || fail "make clean"
[ -f Tarnwick.bok ] || fail "make clean removed Tarnwick.bok"
rm Tarnwick.bok
after=$(find . | sort)
[ "$before" = "$after" ] || fail "make clean left: $(comm -13 <(echo "$before") <(echo "$after") | head -5)"
echo "make targets: all good"
