#!/usr/bin/env bash
# The make targets as a new user or a testing framework meets them: in a copy
# of the tracked files alone (no build directory), make builds the engine and
# the book tool, make EXE=path/name writes the engine there, make test runs
# (a selection of) the tests and make clean leaves the copy as it came.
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

make test CTEST_ARGS='-R Smoke' >"$work/make-test.log" 2>&1 || { tail -30 "$work/make-test.log"; fail "make test"; }
grep -q "100% tests passed" "$work/make-test.log" || fail "make test ran no passing test"

make clean >/dev/null 2>&1 || fail "make clean"
after=$(find . | sort)
[ "$before" = "$after" ] || fail "make clean left: $(comm -13 <(echo "$before") <(echo "$after") | head -5)"
echo "make targets: all good"
