#!/usr/bin/env bash
# Every processor path and level computes the same thing. Builds the engine
# for x86-64 (the portable sort partition and attack test) and x86-64-v3 (the
# AVX2 partition) with the perft and ordering tests, and the universal binary
# (the presets variant-x86-64, variant-x86-64-v3 and variant-universal, each
# in build-<preset>/);
# the native build of scripts/test covers this machine's own paths (AVX-512 on
# a processor that has it). Then, for each build and each level of the
# universal binary this processor has (TARNWICK_ARCH): bench 5 gives the
# signature and perft of the standard positions the published counts. Under
# qemu-x86_64 as a processor without AVX (Nehalem): the universal binary picks
# x86-64-v2 and gives the signature, refuses TARNWICK_ARCH=x86-64-v3, and the
# x86-64-v3 build refuses to start, with one line on standard error.
#
#   tests/variants.sh [PERFT_FILE]   (default: tests/perft-standard.epd, the published counts)
set -euo pipefail
cd "$(dirname "$0")/.."
perft_file=${1:-tests/perft-standard.epd}
source tests/signature.sh
signature=$bench5_nodes
jobs=$(nproc)
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

bench_nodes() { "$@" bench 5 </dev/null | tail -1 | awk '{print $1}'; }

# perft of each standard position to the deepest published depth of at most
# two million leaves, through the engine's perft command.
check_perft() {
  local what=$1; shift
  local line fen depth expected got
  while IFS= read -r line; do
    [[ $line == \#* || -z $line ]] && continue
    fen=${line%%;*}
    depth=0 expected=0
    while read -r d n; do
      if ((n <= 2000000)); then depth=$d expected=$n; fi
    done < <(echo "${line#*;}" | tr ';' '\n' | sed -n 's/^D\([0-9]*\) \([0-9]*\)$/\1 \2/p')
    got=$(printf 'uci\nposition fen %s\nperft %s\nquit\n' "$fen" "$depth" | "$@" | sed -n 's/^Nodes searched: //p')
    if [[ $got != "$expected" ]]; then
      fail "$what: perft $depth of $fen gives $got, not $expected"
      return
    fi
  done <"$perft_file"
  pass "$what: perft of the standard positions"
}

check_engine() {
  local what=$1; shift
  local nodes
  nodes=$(bench_nodes "$@")
  if [[ $nodes == "$signature" ]]; then pass "$what: bench 5 = $nodes"; else fail "$what: bench 5 = $nodes, not $signature"; fi
  check_perft "$what" "$@"
}

for level in x86-64 x86-64-v3; do
  dir=build-variant-$level
  cmake --preset "variant-$level" >/dev/null
  cmake --build --preset "variant-$level" -j"$jobs" >/dev/null
  echo "== $level: $("$dir/tarnwick" arch)"
  if (cd "$dir" && ./tests/tarnwick_tests --gtest_brief=1 --gtest_filter='Perft*:MakeMove*:*Order*' >/dev/null); then
    pass "$level: perft and ordering tests"
  else
    fail "$level: perft and ordering tests"
  fi
  check_engine "$level" "$dir/tarnwick"
done

dir=build-variant-universal
cmake --preset variant-universal >/dev/null
cmake --build --preset variant-universal -j"$jobs" >/dev/null
for level in x86-64 x86-64-v2 x86-64-v3 x86-64-v4; do
  if ! TARNWICK_ARCH=$level "$dir/tarnwick" arch >/dev/null 2>&1; then
    echo "(universal at $level: not on this processor)"
    continue
  fi
  check_engine "universal at $(TARNWICK_ARCH=$level "$dir/tarnwick" arch)" env TARNWICK_ARCH=$level "$dir/tarnwick"
done

if command -v qemu-x86_64 >/dev/null; then
  old=(qemu-x86_64 -cpu Nehalem)
  arch=$("${old[@]}" "$dir/tarnwick" arch 2>/dev/null)
  [[ $arch == x86-64-v2:* ]] && pass "universal on Nehalem picks $arch" || fail "universal on Nehalem picks '$arch'"
  nodes=$(bench_nodes "${old[@]}" "$dir/tarnwick")
  [[ $nodes == "$signature" ]] && pass "universal on Nehalem: bench 5 = $nodes" || fail "universal on Nehalem: bench 5 = $nodes"
  set +e
  err=$(TARNWICK_ARCH=x86-64-v3 "${old[@]}" "$dir/tarnwick" arch 2>&1 >/dev/null); status=$?
  [[ $status == 1 && $(wc -l <<<"$err") == 1 && $err == *avx2* ]] && pass "universal on Nehalem refuses x86-64-v3: $err" \
    || fail "universal on Nehalem, TARNWICK_ARCH=x86-64-v3: status $status, '$err'"
  err=$("${old[@]}" build-variant-x86-64-v3/tarnwick 2>&1 </dev/null >/dev/null); status=$?
  set -e
  [[ $status == 1 && $(wc -l <<<"$err") == 1 && $err == *x86-64-v3*avx2* ]] && pass "the x86-64-v3 build on Nehalem refuses: $err" \
    || fail "the x86-64-v3 build on Nehalem: status $status, '$err'"
else
  fail "qemu-x86_64 is missing (Debian's qemu-user)"
fi

echo
if ((failures)); then
  echo "variants: $failures failed"
  exit 1
fi
echo "variants: all passed"
