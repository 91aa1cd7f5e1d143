# Cross-builds for Linux on arm64 with Debian's g++-aarch64-linux-gnu and runs the tests
# under qemu-aarch64 (Debian: qemu-user); see cmake/linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HALDUP_CROSS_TRIPLE aarch64-linux-gnu)
set(HALDUP_CROSS_QEMU qemu-aarch64)
set(HALDUP_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
