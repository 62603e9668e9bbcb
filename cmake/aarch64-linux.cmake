# Cross build for 64-bit ARM Linux with Debian's cross compiler, the arm64
# preset (into build-arm64/, as make ARCH=armv8 on another processor builds):
#   cmake --preset arm64 && cmake --build --preset arm64 -j
# The binaries run on an x86-64 machine under qemu-aarch64 -L /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TARNWICK_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TARNWICK_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TARNWICK_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TARNWICK_CROSS_PREFIX})
