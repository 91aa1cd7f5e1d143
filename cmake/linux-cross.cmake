# The common part of the Linux cross toolchains (cmake/aarch64-linux-gnu.cmake,
# cmake/i686-linux-gnu.cmake, cmake/s390x-linux-gnu.cmake): Debian's cross
# compiler g++-TRIPLE, the target's libraries under /usr/TRIPLE, and qemu-user
# (Debian: qemu-user) running the target's programs, so that the tests run:
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DHALDUP_TESTS=ON && cmake --build build-arm64 && (cd build-arm64 && ctest)
# Set before including: HALDUP_CROSS_TRIPLE, HALDUP_CROSS_QEMU (the qemu-user
# program), HALDUP_DEBIAN_ARCHITECTURE (the package's architecture) and
# CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_CXX_COMPILER NAMES ${HALDUP_CROSS_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${HALDUP_CROSS_TRIPLE}-gcc)
find_program(CMAKE_STRIP NAMES ${HALDUP_CROSS_TRIPLE}-strip)
find_program(CMAKE_OBJDUMP NAMES ${HALDUP_CROSS_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${HALDUP_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, and the programs they start, run under qemu-user with the
# target's dynamic loader and libraries.
find_program(HALDUP_QEMU_PROGRAM NAMES ${HALDUP_CROSS_QEMU})
if(HALDUP_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HALDUP_QEMU_PROGRAM} -L /usr/${HALDUP_CROSS_TRIPLE})
endif()
set(HALDUP_DEBIAN_ARCHITECTURE ${HALDUP_DEBIAN_ARCHITECTURE} CACHE STRING "The Debian package's architecture")
