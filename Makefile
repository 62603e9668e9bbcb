# make                 the release engine and the book tool, in build-release/
# make ARCH=<level>    the same for a processor level, in build-<level>/:
#                      native (the default), x86-64, x86-64-v2, x86-64-v3,
#                      x86-64-v4, armv8 (cross-compiled on other machines, in
#                      build-arm64/ as the arm64 preset) or universal (every
#                      x86-64 level in one executable); the universal and armv8
#                      builds are linked statically, to run on older Linux
#                      systems too (cmake -DTARNWICK_STATIC=OFF links them
#                      against this system's libraries)
# make EXE=path/name   the same, with the engine also written as path/name (the
#                      way distributed testing frameworks build an engine)
# make profile-build   the same, built a second time with the compiler's profile
#                      of a bench run (any ARCH)
# make test            adds the tests to that build and runs them under CTest
#                      (CTEST_ARGS='-R Name' runs a selection)
# make install         the engine and the book tool in $(DESTDIR)$(PREFIX)/bin, the
#                      book in $(DESTDIR)$(PREFIX)/share/tarnwick (PREFIX=/usr/local)
# make clean           removes every build directory: these, the CMake presets'
#                      and what the scripts make (dist/, web/dist/)
# make help            prints these lines
# CXX=clang++ (or CC=clang, CC=gcc) on the command line builds with that compiler.
# It drives the CMake build; nothing is built two ways. The scripts build the
# presets of CMakePresets.json (cmake --list-presets): release (in build/),
# debug, asan-ubsan, tsan, fuzz, web, windows, arm64 and the variants.

# The comment block above is the help text: make help prints it.
Self := $(lastword $(MAKEFILE_LIST))

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARCH ?= native
# The build directory of a level; armv8 shares the arm64 preset's.
build_dir = $(if $(filter native,$(1)),build-release,$(if $(filter armv8,$(1)),build-arm64,build-$(1)))
Levels := native x86-64 x86-64-v2 x86-64-v3 x86-64-v4 armv8 universal
BUILD := $(call build_dir,$(ARCH))
CTEST_ARGS ?=
CMAKE_ARGS := -DCMAKE_BUILD_TYPE=Release -DTARNWICK_ARCH=$(ARCH)
ifeq ($(ARCH),armv8)
ifneq ($(shell uname -m),aarch64)
CMAKE_ARGS += -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux.cmake
endif
endif

.PHONY: all test clean profile-build help

all:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DTARNWICK_TESTS=OFF -DTARNWICK_PROFILE=off
	cmake --build $(BUILD) -j$(JOBS)
ifneq ($(EXE),)
	mkdir -p $(dir $(EXE))
	cp $(BUILD)/tarnwick $(EXE)
endif

# An instrumented build runs bench (for a universal build, at every level this
# processor has), then the same build directory is built again from its profile.
profile-build:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DTARNWICK_TESTS=OFF -DTARNWICK_PROFILE=generate
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && bash $(CURDIR)/scripts/profile-run ./tarnwick $(ARCH)
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DTARNWICK_TESTS=OFF -DTARNWICK_PROFILE=use
	cmake --build $(BUILD) -j$(JOBS)
ifneq ($(EXE),)
	mkdir -p $(dir $(EXE))
	cp $(BUILD)/tarnwick $(EXE)
endif

test:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DTARNWICK_TESTS=ON -DTARNWICK_PROFILE=off
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) $(CTEST_ARGS)

# The make builds' directories, the presets' (read from CMakePresets.json, so
# that a new preset is cleaned too), the release's dist/ and the page's bundle.
PresetBuilds = $(shell sed -n 's|^ *"binaryDir": *"\$${sourceDir}/\([^"]*\)".*|\1|p' CMakePresets.json)
clean:
	rm -rf $(sort $(foreach level,$(Levels),$(call build_dir,$(level))) $(PresetBuilds)) dist web/dist

help:
	@sed -n '/^#/!q; s/^# \{0,1\}//p' '$(Self)'

# make CXX=clang++ (or CC=clang, CC=gcc) builds with that compiler.
# A compiler asked for on the command line or in the environment: CXX=..., or
# CC=gcc / CC=clang as testing frameworks pass it for engines in C, which means
# its C++ sibling here. CMake takes it from the environment when it sets a build
# directory up and keeps it from then on, so a directory set up with another
# compiler is removed first (switch-compiler): no objects of the old one stay.
ifneq ($(filter command line environment,$(origin CXX)),)
  WANT_CXX := $(CXX)
else ifneq ($(filter command line environment,$(origin CC)),)
  WANT_CXX := $(shell echo '$(CC)' | sed -E 's,(^|[-/])clang(-[0-9.]+)?$$,\1clang++\2,; s,(^|[-/])gcc(-[0-9.]+)?$$,\1g++\2,; s,(^|/)cc$$,\1c++,')
  ifeq ($(WANT_CXX),$(CC))
    $(error CC=$(CC): no C++ compiler known to go with it; give CXX= instead)
  endif
endif
ifdef WANT_CXX
  override CXX := $(shell command -v '$(WANT_CXX)' 2>/dev/null)
  ifeq ($(CXX),)
    $(error C++ compiler $(WANT_CXX) not found)
  endif
  export CXX
endif

.PHONY: install switch-compiler

all test profile-build: switch-compiler
switch-compiler:
ifdef WANT_CXX
	@cached=$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(BUILD)/CMakeCache.txt 2>/dev/null); \
	if [ -n "$$cached" ] && [ "$$cached" != '$(CXX)' ]; then \
	  echo "$(BUILD) was set up with $$cached: removed to build with $(CXX)"; rm -rf $(BUILD); \
	fi
endif

# make install [PREFIX=/usr/local] [DESTDIR=]: the engine and the book tool in
# $(DESTDIR)$(PREFIX)/bin, the book in $(DESTDIR)$(PREFIX)/share/tarnwick. The
# book is this directory's or is built first (CMake's target "book").
PREFIX ?= /usr/local
install: all
	cmake --build $(BUILD) --target book
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'
