# Cross-builds for Linux on 32-bit x86 with Debian's g++-i686-linux-gnu and runs the tests
# under qemu-i386 (Debian: qemu-user); see cmake/linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(HALDUP_CROSS_TRIPLE i686-linux-gnu)
set(HALDUP_CROSS_QEMU qemu-i386)
set(HALDUP_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
