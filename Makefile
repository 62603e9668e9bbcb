# make                 the release engine and the book tool, in build-release/
# make EXE=path/name   the same, with the engine also written as path/name (the
#                      way distributed testing frameworks build an engine)
# make test            adds the tests to that build and runs them under CTest
#                      (CTEST_ARGS='-R Name' runs a selection)
# make clean           removes the build directory
# It drives the CMake build; nothing is built two ways.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build-release
CTEST_ARGS ?=

.PHONY: all test clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF
	cmake --build $(BUILD) -j$(JOBS)
ifneq ($(EXE),)
	mkdir -p $(dir $(EXE))
	cp $(BUILD)/tarnwick $(EXE)
endif

test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) $(CTEST_ARGS)

clean:
	rm -rf $(BUILD)
