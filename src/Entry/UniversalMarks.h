// Where each engine copy's static initialisers lie in a universal build (see
// Universal.cpp): the section tw_init_<copy>. On ELF systems the linker names
// its bounds (__start_ and __stop_ symbols; absent for a copy without
// initialisers, hence weak). The PE linker does not: there a null entry in the
// section is linked before the copy (Universal.cpp) and another after it
// (UniversalEnd.cpp), and the entries between them are the copy's.
#pragma once

using InitFunction = void (*)();

#ifdef _WIN32
#define TARNWICK_INIT_BOUNDS(ns)                                                       \
  extern InitFunction ns##_InitBegin;                                                  \
  extern InitFunction ns##_InitEnd;                                                    \
  inline InitFunction* ns##_First() { return &ns##_InitBegin + 1; }                   \
  inline InitFunction* ns##_Last() { return &ns##_InitEnd; }
#define TARNWICK_INIT_MARK(ns, which) \
  [[gnu::section("tw_init_" #ns), gnu::used]] InitFunction ns##_Init##which = nullptr;
#else
#define TARNWICK_INIT_BOUNDS(ns)                                                  \
  extern "C" [[gnu::weak]] InitFunction __start_tw_init_##ns[];                   \
  extern "C" [[gnu::weak]] InitFunction __stop_tw_init_##ns[];                    \
  inline InitFunction* ns##_First() { return __start_tw_init_##ns; }             \
  inline InitFunction* ns##_Last() { return __stop_tw_init_##ns; }
#define TARNWICK_INIT_MARK(ns, which)
#endif
