# make                 the release engine and the book tool, in build-release/
# make EXE=path/name   the same, with the engine also written as path/name (the
#                      way distributed testing frameworks build an engine)
# make test            builds the tests in build/ and runs them under CTest
# make clean           removes both build directories
# It drives the CMake build; nothing is built two ways.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all test clean

all:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF
	cmake --build build-release -j$(JOBS)
ifneq ($(EXE),)
	mkdir -p $(dir $(EXE))
	cp build-release/tarnwick $(EXE)
endif

test:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j$(JOBS)
	cd build && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf build build-release
