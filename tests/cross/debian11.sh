#!/usr/bin/env bash
# The release on an older system than the one that built it:
#
#   tests/cross/debian11.sh DIST-DIR
#
# DIST-DIR holds what scripts/release made. The x86-64 engine runs in a
# Debian 11 root (glibc 2.31), made once by debootstrap and kept in
# $TARNWICK_CACHE/debian11 (default /var/cache/tarnwick); every run works in a
# copy of it. There:
#   - the x86-64 archive, unpacked: its engine started in its folder answers
#     the handshake as the native engine does, gives the bench 5 signature and
#     plays from the book beside it;
#   - the amd64 package, installed with dpkg -i: /usr/games/tarnwick started
#     in /tmp plays from the installed book, started in a folder with a
#     Tarnwick.bok of its own plays from that one; the manual pages read with
#     man; dpkg --purge leaves the root as it was before the install.
# And outside it, the ARM64 archive's engine under qemu-aarch64 with no
# library path (it is static and needs none). The native build in build/ (the
# release preset's, or TARNWICK_NATIVE_BUILD) is the reference. The checks in the root are skipped,
# with a SKIP line, where the root cannot be made (not root, no debootstrap,
# no way to Debian's archive). Each check prints a PASS or FAIL line; the
# status is non-zero when any failed.
set -uo pipefail
# shellcheck source=tests/cross/lib.sh
source "$(dirname "$0")/lib.sh"
dist=$(build_dir_argument "$@") || exit 2
require_native
version=$(tr -d ' \n' <"$cross_root/VERSION")
archive=$dist/tarnwick-$version-linux-x86-64.tar.gz
arm_archive=$dist/tarnwick-$version-linux-arm64.tar.gz
package=$dist/tarnwick_${version}_amd64.deb
for file in "$archive" "$arm_archive" "$package"; do
  if [ ! -f "$file" ]; then
    echo "FAIL: no $file (bash scripts/release makes it)"
    exit 1
  fi
done

cache=${TARNWICK_CACHE:-/var/cache/tarnwick}
pristine=$cache/debian11
mkdir -p "$cache" 2>/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-debian11.XXXXXX")
trap 'rm -rf "$work"' EXIT

# play_own_book NAME: the engine, started in a folder whose own book holds the
# one line 1. h3 h6 2. h4, answers a "go" with a clock after h2h3 h7h6 with h3h4
# and no search.
play_own_book() {
  if ! engine_send uci "position startpos moves h2h3 h7h6" "go wtime 60000 btime 60000" || ! engine_until '^bestmove' 60; then
    fail "$1" "no bestmove in 60 s"
  elif (($(count_matching '^info (currmove|nps)') > 0)); then
    fail "$1" "searched instead: ${got[0]}"
  elif [[ ${got[-1]} != "bestmove h3h4"* ]]; then
    fail "$1" "${got[-1]}, not the book's h3h4"
  else
    pass "$1 (${got[-1]})"
  fi
}

# The ARM64 engine first: it needs no root.
mkdir -p "$work/arm64"
tar -C "$work/arm64" -xzf "$arm_archive"
if command -v qemu-aarch64 >/dev/null; then
  started=$(now)
  engine_start "$work/arm64/tarnwick-$version-linux-arm64" $'\n' env -u QEMU_LD_PREFIX qemu-aarch64 ./tarnwick
  check_handshake "ARM64 archive, qemu-aarch64 without a library path"
  check_bench "ARM64 archive, qemu-aarch64 without a library path"
  engine_quit "ARM64 archive"
  echo "ARM64 session: $(seconds_since "$started") s"
else
  fail "ARM64 archive" "qemu-aarch64 is missing (Debian: qemu-user)"
fi

# The root, made once: debootstrap writes into a folder of its own, renamed
# when it is complete, so that a broken attempt is never taken for the root.
make_root() {
  local mirror log=$cache/debian11.log
  [ -x "$pristine/bin/sh" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: the Debian 11 checks need root (debootstrap and chroot)"
    return 1
  fi
  if ! command -v debootstrap >/dev/null; then
    echo "SKIP: the Debian 11 checks need debootstrap (Debian: debootstrap)"
    return 1
  fi
  echo "making the Debian 11 root in $pristine (once; log in $log)"
  # Debian 11 leaves the main archive for the historical one at its end.
  for mirror in "${DEBIAN_MIRROR:-http://deb.debian.org/debian}" http://archive.debian.org/debian; do
    rm -rf "$pristine.new"
    if debootstrap --variant=minbase --include=man-db bullseye "$pristine.new" "$mirror" >"$log" 2>&1; then
      rm -f "$pristine.new"/var/cache/apt/archives/*.deb
      mv "$pristine.new" "$pristine"
      return 0
    fi
  done
  rm -rf "$pristine.new"
  echo "SKIP: debootstrap could not make the Debian 11 root (no way to Debian's archive?): $(tail -n 1 "$log")"
  return 1
}

if ! make_root; then
  finish
  exit
fi
started=$(now)
root=$work/root
cp -a "$pristine" "$root"
echo "Debian 11 root: $(chroot "$root" ldd --version | sed -n 1p) (copied in $(seconds_since "$started") s)"

# in_root DIR COMMAND...: COMMAND run in the root with DIR as its working directory.
# shellcheck disable=SC2016 # expanded by the shell in the root
in_root=(chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh)

folder=/opt/tarnwick-$version-linux-x86-64
tar -C "$root/opt" -xzf "$archive"
engine_start / $'\n' "${in_root[@]}" "$folder" ./tarnwick
check_handshake "Debian 11, archive"
check_bench "Debian 11, archive"
check_book "Debian 11, archive" "$root$folder/Tarnwick.bok"
engine_quit "Debian 11, archive"
rm -rf "${root:?}$folder"

# What is in the root outside dpkg's own records, logs and caches.
listing() {
  (cd "$root" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache -o -path ./tmp \) -prune \
    -o -print | LC_ALL=C sort)
}
listing >"$work/before"
cp "$package" "$root/tmp/tarnwick.deb"
if output=$(chroot "$root" dpkg -i /tmp/tarnwick.deb 2>&1); then
  pass "Debian 11: dpkg -i installs the amd64 package"
else
  fail "Debian 11: dpkg -i installs the amd64 package" "$output"
fi
rm -f "$root/tmp/tarnwick.deb"

engine_start / $'\n' "${in_root[@]}" /tmp /usr/games/tarnwick
check_handshake "Debian 11, installed, from /tmp"
check_bench "Debian 11, installed, from /tmp"
check_book "Debian 11, installed, from /tmp" "$root/usr/share/games/tarnwick/Tarnwick.bok"
engine_quit "Debian 11, installed"

# A book of one's own, with a line where the default book has none.
mkdir -p "$root/tmp/own"
printf '[Event "own"]\n\n1. h3 h6 2. h4 *\n' >"$work/own.pgn"
if [ -n "$(book_moves "$root/usr/share/games/tarnwick/Tarnwick.bok" h2h3 h7h6)" ]; then
  fail "Debian 11, own book" "the default book goes on after h2h3 h7h6 too: the check could not tell the books apart"
elif (cd "$root/tmp/own" && "$native_tool" build Tarnwick.bok "$work/own.pgn" >/dev/null); then
  engine_start / $'\n' "${in_root[@]}" /tmp/own /usr/games/tarnwick
  play_own_book "Debian 11, installed, in a folder with its own book: plays from that one"
  engine_quit "Debian 11, installed, own book"
else
  fail "Debian 11, own book" "the native book tool could not build it"
fi
rm -rf "$root/tmp/own"

# The wrapper hands its arguments on.
text=$("${in_root[@]}" /tmp /usr/games/tarnwick --version 2>&1)
if [[ $text == "Tarnwick $version "* ]]; then pass "Debian 11: tarnwick --version ($text)"; else fail "Debian 11: tarnwick --version" "$text"; fi
# XBoard lists a UCI engine from a file in plugins/uci/ of three lines: the
# header of its plugin format (as packaging/debian/tarnwick.eng writes it), the
# command, and the variants the engine plays. The package installs that file as
# it is, and the command it names is installed.
plugin=$root/usr/share/games/plugins/uci/tarnwick.eng
mapfile -t lines <"$plugin" 2>/dev/null || lines=()
if cmp -s "$plugin" "$cross_root/packaging/debian/tarnwick.eng" && [ "${#lines[@]}" = 3 ] &&
  [[ ${lines[0]} == "plugin "* ]] && [ -x "$root${lines[1]}" ] && [ "${lines[2]}" = chess ]; then
  pass "Debian 11: the XBoard plugin file names ${lines[1]}"
else
  fail "Debian 11: the XBoard plugin file (the package's own, header, an installed command, chess)" "'${lines[*]}'"
fi
for page in tarnwick:'chess engine for the UCI protocol' tarnwick-book:'opening books for the Tarnwick'; do
  text=$(chroot "$root" env MANPAGER=cat MANWIDTH=80 man 6 "${page%%:*}" 2>&1)
  if grep -q "${page#*:}" <<<"$text"; then
    pass "Debian 11: man 6 ${page%%:*}"
  else
    fail "Debian 11: man 6 ${page%%:*}" "$(head -n 3 <<<"$text")"
  fi
done

if output=$(chroot "$root" dpkg --purge tarnwick 2>&1) && ! chroot "$root" dpkg -s tarnwick >/dev/null 2>&1; then
  pass "Debian 11: dpkg --purge removes the package"
else
  fail "Debian 11: dpkg --purge removes the package" "$output"
fi
if left=$(diff "$work/before" <(listing)); then
  pass "Debian 11: nothing of the package is left"
else
  fail "Debian 11: nothing of the package is left" "$(head -n 20 <<<"$left")"
fi
echo "Debian 11 checks: $(seconds_since "$started") s"
finish
