#!/usr/bin/env bash
# The Linux ARM64 build under qemu's user-mode emulation:
#
#   tests/cross/arm64.sh BUILD-DIR
#
# BUILD-DIR holds tarnwick and tarnwick-book built for aarch64 (the arm64
# preset builds them in build-arm64/, linked statically, as scripts/cross
# does); qemu is given Debian's aarch64 libraries from /usr/aarch64-linux-gnu
# all the same, for a build linked dynamically (TARNWICK_STATIC=OFF).
# tests/cross/debian11.sh runs the release's without. The native build in
# build/ (the release preset's, or TARNWICK_NATIVE_BUILD) is the reference and
# makes the opening book. Checked: the handshake, bench,
# perft 5 from the start and book moves, and that the ARM64 book tool writes
# the native tool's book. Each check prints a PASS or FAIL line; the status is
# non-zero when any failed.
set -uo pipefail
# shellcheck source=tests/cross/lib.sh
source "$(dirname "$0")/lib.sh"
build=$(build_dir_argument "$@") || exit 2
require_native
sysroot=/usr/aarch64-linux-gnu
if ! command -v qemu-aarch64 >/dev/null || [ ! -d "$sysroot/lib" ]; then
  echo "FAIL: qemu-aarch64 or $sysroot is missing (Debian: qemu-user, g++-aarch64-linux-gnu)"
  exit 1
fi
for program in tarnwick tarnwick-book; do
  if [ ! -f "$build/$program" ]; then
    echo "FAIL: no $program in $build"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-arm64.XXXXXX")
trap 'rm -rf "$work"' EXIT
engine=(qemu-aarch64 -L "$sysroot" "$build/tarnwick")

book_dir=$work/book
mkdir -p "$book_dir" "$work/tool"
make_book "$book_dir"
if (cd "$work/tool" && timeout 120 qemu-aarch64 -L "$sysroot" "$build/tarnwick-book" build Tarnwick.bok "$eco" >/dev/null 2>&1) &&
  cmp -s "$work/tool/Tarnwick.bok" "$book_dir/Tarnwick.bok"; then
  pass "the ARM64 tarnwick-book builds the native tool's book"
else
  fail "the ARM64 tarnwick-book builds the native tool's book"
fi

started=$(now)
engine_start "$book_dir" $'\n' "${engine[@]}"
check_handshake "ARM64"
check_bench "ARM64"
check_perft "ARM64"
check_book "ARM64" "$book_dir/Tarnwick.bok"
engine_quit "ARM64"
echo "session: $(seconds_since "$started") s"
finish
