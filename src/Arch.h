// The processor paths this build compiles, chosen in one place from what the
// compiler targets, and the namespace the engine's code lives in: a universal
// build links one copy of the engine per processor level, each compiled for its
// level in a namespace of its own (TARNWICK_NAMESPACE, set by the build).
#pragma once

#ifndef TARNWICK_NAMESPACE
#define TARNWICK_NAMESPACE tarnwick
#endif

// The sort partition and the attack test's rays, sixteen and eight lanes at a time.
#if defined(__AVX512F__) && defined(__AVX512CD__)
#define TARNWICK_AVX512 1
// The sort partition, eight lanes at a time.
#elif defined(__AVX2__)
#define TARNWICK_AVX2 1
#endif

// WebAssembly: 128-bit products are library calls and a memcpy is a call out
// of the module (memory.copy), so the hash index divides and the position's
// snapshot is copied in line.
#ifdef __EMSCRIPTEN__
#define TARNWICK_WASM 1
#endif

// The web build for a browser that gives the page no shared memory has no
// threads: the search runs on the thread that reads the commands and lets the
// commands in from time to time (PollCommands).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TARNWICK_ONE_THREAD 1
#endif
