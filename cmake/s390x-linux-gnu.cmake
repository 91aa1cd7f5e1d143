# Cross-builds for Linux on big-endian s390x with Debian's g++-s390x-linux-gnu and runs the tests
# under qemu-s390x (Debian: qemu-user); see cmake/linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(HALDUP_CROSS_TRIPLE s390x-linux-gnu)
set(HALDUP_CROSS_QEMU qemu-s390x)
set(HALDUP_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
