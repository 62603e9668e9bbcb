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
#   base      the build as configured now (-O3, memory growth on, dlmalloc)
#   O2        -O2 in place of -O3 (compile and wasm-opt)
#   nogrowth  memory growth off, 256 MiB from the start
#   emmalloc  emscripten's small allocator in place of dlmalloc
#   simdsc    -msimd128 for the sort and the copy-make units only
#             (Think/Order.cpp, Think/Search.cpp, Moves/MakeMove.cpp)
#   simd      -msimd128 for every unit
#   lto       link-time optimisation of the engine's own code
#   features  -mnontrapping-fptoint -msign-ext -mbulk-memory
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: bash bench/web-variants.sh OUT [VARIANT...]}
shift
mkdir -p "$out"
out=$(cd "$out" && pwd)
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(base O2 nogrowth emmalloc simdsc simd lto features)
[ -f "$repo/web/dist/index.html" ] || { echo "no web/dist: run bash scripts/web --build first" >&2; exit 1; }
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

edit() { # edit VARIANT-PART CMakeLists.txt
  local f=$2
  case $1 in
    base) ;;
    O2) sed -i 's/set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG")/set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")/' "$f" ;;
    nogrowth) sed -i -e 's/-sALLOW_MEMORY_GROWTH=1/-sALLOW_MEMORY_GROWTH=0/' -e 's/-sINITIAL_MEMORY=67108864/-sINITIAL_MEMORY=268435456/' "$f" ;;
    emmalloc) sed -i 's/    -sMODULARIZE=1/    -sMALLOC=emmalloc\n    -sMODULARIZE=1/' "$f" ;;
    simdsc) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  set_source_files_properties(src/Think/Order.cpp src/Think/Search.cpp src/Moves/MakeMove.cpp PROPERTIES COMPILE_OPTIONS -msimd128)|' "$f" ;;
    simd) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  add_compile_options(-msimd128)|' "$f" ;;
    lto) sed -i 's/^  set_property(TARGET tarnwick_core tarnwick PROPERTY INTERPROCEDURAL_OPTIMIZATION OFF)/  # (link-time optimisation left on)/' "$f" ;;
    features) sed -i 's|^  set(TARNWICK_ARCH wasm)|&\n  add_compile_options(-mnontrapping-fptoint -msign-ext -mbulk-memory)\n  add_link_options(-mnontrapping-fptoint -msign-ext -mbulk-memory)|' "$f" ;;
    *) echo "unknown variant part: $1" >&2; return 1 ;;
  esac
}

for v in "${variants[@]}"; do
  d=$out/$v
  rm -rf "$d"
  mkdir -p "$d/src"
  cp -r "$repo/src" "$repo/cmake" "$repo/CMakeLists.txt" "$repo/VERSION" "$d/src/"
  IFS=+ read -ra parts <<<"$v"
  for p in "${parts[@]}"; do edit "$p" "$d/src/CMakeLists.txt"; done
  if cmp -s "$repo/CMakeLists.txt" "$d/src/CMakeLists.txt" && [ "$v" != base ]; then
    echo "$v: the edit did not apply to CMakeLists.txt" >&2
    exit 1
  fi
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
