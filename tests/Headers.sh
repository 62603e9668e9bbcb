#!/usr/bin/env bash
# Every header of the engine, the tools and the tests includes what it uses,
# so that no file has to include another first for it: each compiles on its
# own, and each standard name below that it uses comes from a standard header
# it includes itself (the standard library's headers include one another, so
# compiling alone does not show those).
#
#   tests/Headers.sh SOURCE_DIR COMPILER [FLAGS...]
set -uo pipefail
root=$1
compiler=$2
shift 2

# A name's pattern and the standard header that declares it.
names=(
  '\bu?int(8|16|32|64)_t\b:cstdint'
  'std::string\b:string'
  'std::string_view\b:string_view'
  'std::vector\b:vector'
  'std::array\b:array'
  'std::(optional|nullopt)\b:optional'
  'std::function\b:functional'
  'std::atomic\b:atomic'
  'std::span\b:span'
  'std::(min|max|clamp|sort)\b:algorithm'
  'std::mem(cpy|set|cmp)\b:cstring'
  'std::(unique_ptr|make_unique)\b:memory'
  'std::chrono\b:chrono'
  '\bFILE\b:cstdio'
)

failures=0
for header in "$root"/src/*.h "$root"/src/*/*.h "$root"/tools/*.h "$root"/tests/*.h; do
  name=${header#"$root"/}
  if ! echo "#include \"$header\"" |
      "$compiler" -std=c++20 -fsyntax-only "$@" -I"$root/src" -I"$root/tools" -I"$root/tests" -x c++ -; then
    echo "FAIL: $name does not compile on its own"
    failures=$((failures + 1))
  fi
  code=$(sed -e 's|//.*$||' "$header")  # what comments say is no use
  for entry in "${names[@]}"; do
    pattern=${entry%:*}
    standard=${entry##*:}
    if grep -Eq "$pattern" <<<"$code" && ! grep -q "^#include <$standard>" "$header"; then
      echo "FAIL: $name uses $(grep -Eo "$pattern" <<<"$code" | head -n 1) without including <$standard>"
      failures=$((failures + 1))
    fi
  done
done
if ((failures)); then
  echo "$failures header faults"
  exit 1
fi
echo "every header includes what it uses"
