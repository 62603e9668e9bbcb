#!/usr/bin/env bash
# The bench signature: the node totals of "bench" (depth 8) and "bench 5".
# They follow from everything the search computes (order, pruning, evaluation,
# keys), so a change meant to keep play as it is keeps them exactly, and a
# change that means to alter play changes them here and nowhere else: the
# tests (through CMake), the scripts (sourcing this file) and the page's tests
# (reading it) take them from these two lines.
#
#   tests/signature.sh          prints both totals
#   tests/signature.sh ENGINE   runs ENGINE's bench and bench 5; fails on a difference
bench_nodes=21111102
bench5_nodes=751173

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  if (($# == 0)); then
    echo "bench $bench_nodes"
    echo "bench 5 $bench5_nodes"
    exit 0
  fi
  status=0
  for depth in 8 5; do
    expected=$bench_nodes
    ((depth == 5)) && expected=$bench5_nodes
    got=$("$1" bench "$depth" </dev/null | tail -1 | awk '{print $1}')
    if [[ $got == "$expected" ]]; then
      echo "bench $depth: $got nodes"
    else
      echo "bench $depth: ${got:-no total} nodes, not $expected" >&2
      status=1
    fi
  done
  exit $status
fi
