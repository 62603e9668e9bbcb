#!/usr/bin/env bash
# Builds the web engine (with threads) in variants of emscripten's options,
# each from a scratch copy of the sources whose CMakeLists.txt is edited for
# it, and lays each out as a copy of the page's files with that engine, for
# bench/web-speed.mjs (WEB_DIST=OUT/VARIANT/dist). The repository is not
# touched; the page's own files come from web/dist (bash scripts/web --build).
#
#   bash bench/web-variants.sh OUT [VARIANT...]     default: all of them
#
# Variants (names joined by + combine, e.g. O2+nogrowth):
#   base      the build as configured now (-O3, -msimd128, memory growth on,
#             dlmalloc)
#   O2        -O2 in place of -O3 (compile and wasm-opt)
#   nogrowth  memory growth off, 256 MiB from the start
#   emmalloc  emscripten's small allocator in place of dlmalloc
#   nosimd    without -msimd128: the portable sort partition and no vectors
#             anywhere else
#   nosort    the portable sort partition (the SIMD128 one compiled out)
#   loopcopy  the position's snapshot (416 bytes, twice a node) copied by the
#             native builds' loops, which clang makes memory.copy, a call out
#             of the module in the browser
#   nobuiltin -fno-builtin: no library function taken for a builtin (every
#             memcpy a call, the snapshot's copy too)
#   lto       link-time optimisation of the engine's own code
#   features  -mnontrapping-fptoint -msign-ext -mbulk-memory
#   profile   the functions' names kept in the module (--profiling-funcs), for
#             perf with node --perf-basic-prof, or with chromium's
#             --js-flags=--perf-prof and perf inject --jit for its machine code
#   loadfetch the table entry's prefetch made a load whose value is dropped
#             (WebAssembly has no prefetch): it stalls as the probe would
#   onecaller binaryen does not take a function with one caller into it whole
#             (it does by default, whatever clang left out of line)
#   loopinline binaryen also takes small functions with loops into their
#             callers (up to 60 of its size units)
#   unity     the engine's units compiled as one (CMake's unity build), so
#             that clang may take the make-move and attack routines into the
#             searches without link-time optimisation
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: bash bench/web-variants.sh OUT [VARIANT...]}
shift
mkdir -p "$out"
out=$(cd "$out" && pwd)
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(base O2 nogrowth emmalloc nosimd nosort loopcopy lto features)
[ -f "$repo/web/dist/index.html" ] || { echo "no web/dist: run bash scripts/web --build first" >&2; exit 1; }
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

edit() { # edit VARIANT-PART SOURCE-COPY
  local d=$2 f=$2/CMakeLists.txt
  case $1 in
    base) ;;
    O2) sed -i 's/set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG")/set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")/' "$f" ;;
    nogrowth) sed -i -e 's/-sALLOW_MEMORY_GROWTH=1/-sALLOW_MEMORY_GROWTH=0/' -e 's/-sINITIAL_MEMORY=67108864/-sINITIAL_MEMORY=268435456/' "$f" ;;
    emmalloc) sed -i 's/    -sMODULARIZE=1/    -sMALLOC=emmalloc\n    -sMODULARIZE=1/' "$f" ;;
    nosimd) sed -i 's/^    set(flags -msimd128)$/    set(flags "")/' "$d/cmake/Arch.cmake" ;;
    nosort) sed -i 's/^#elif defined(__wasm_simd128__)$/#elif 0/' "$d/src/Think/Order.cpp" ;;
    loopcopy) sed -i 's/^#ifdef TARNWICK_WASM$/#if 0/' "$d/src/Vars/Position.h" ;;
    nobuiltin) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  add_compile_options(-fno-builtin)|' "$f" ;;
    lto) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  add_compile_options(-flto)\n  add_link_options(-Wl,--lto-O3)|' "$f" ;;
    features) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  add_compile_options(-mnontrapping-fptoint -msign-ext -mbulk-memory)\n  add_link_options(-mnontrapping-fptoint -msign-ext -mbulk-memory)|' "$f" ;;
    novec) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  add_compile_options(-fno-vectorize -fno-slp-vectorize)|' "$f" ;;
    inline) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  add_compile_options("SHELL:-mllvm -inline-threshold=1000")|' "$f" ;;
    pgo) sed -i "s|^  set(TARNWICK_ARCH wasm)|&\\n  add_compile_options(-fprofile-instr-use=${PGO_PROFILE:?pgo needs PGO_PROFILE=file.profdata})|" "$f" ;;
    profile) sed -i 's/    -sMODULARIZE=1/    --profiling-funcs\n    -sMODULARIZE=1/' "$f" ;;
    loadfetch) sed -i 's/__builtin_prefetch(&HashTable\[HashIndex(key)\]);/(void)*reinterpret_cast<const volatile uint8_t*>(\&HashTable[HashIndex(key)]);/' "$d/src/Hash.cpp" ;;
    onecaller) sed -i 's/    -sMODULARIZE=1/    -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=0\n    -sMODULARIZE=1/' "$f" ;;
    unity) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  set(CMAKE_UNITY_BUILD ON)\n  set(CMAKE_UNITY_BUILD_BATCH_SIZE 0)|' "$f" ;;
    loopinline) sed -i 's/    -sMODULARIZE=1/    -sBINARYEN_EXTRA_PASSES=--inline-functions-with-loops,--flexible-inline-max-function-size=60\n    -sMODULARIZE=1/' "$f" ;;
    *) echo "unknown variant part: $1" >&2; return 1 ;;
  esac
}

for v in "${variants[@]}"; do
  d=$out/$v
  rm -rf "$d"
  mkdir -p "$d/src"
  cp -r "$repo/src" "$repo/cmake" "$repo/CMakeLists.txt" "$repo/VERSION" "$d/src/"
  IFS=+ read -ra parts <<<"$v"
  for p in "${parts[@]}"; do
    cp -r "$d/src" "$d/before"
    edit "$p" "$d/src"
    if [ "$p" != base ] && diff -rq "$d/before" "$d/src" >/dev/null; then
      echo "$v: the edit $p did not apply to the sources" >&2
      exit 1
    fi
    rm -rf "$d/before"
  done
  (
    cd "$d/src"
    emcmake cmake -S . -B "$d/build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_WEB_THREADS=ON >"$d/build.log" 2>&1
    cmake --build "$d/build" -j"${JOBS:-4}" --target tarnwick >>"$d/build.log" 2>&1
  ) || { echo "$v: build failed, see $d/build.log" >&2; continue; }
  mkdir -p "$d/dist"
  cp -r "$repo/web/dist/." "$d/dist/"
  rm -f "$d"/dist/engine/tarnwick.{js,wasm,worker.js}{,.gz,.br}
  cp "$d"/build/tarnwick.{js,wasm,worker.js} "$d/dist/engine/"
  cp "$repo/web/engine/tarnwick-worker.js" "$d/dist/engine/"
  rm -f "$d"/dist/engine/tarnwick-worker.js.{gz,br}
  echo "$v: $(stat -c %s "$d/dist/engine/tarnwick.wasm") bytes of wasm in $d/dist"
done
