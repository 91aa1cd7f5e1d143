# Cross-builds the programs as native 64-bit Windows executables with mingw-w64
# (Debian: g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The executables are linked statically (the C++ run-time, libgcc, winpthread),
# so that they need no DLL that Windows does not ship.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALDUP_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX threading flavour of the compiler: std::thread and std::mutex work.
find_program(CMAKE_CXX_COMPILER NAMES ${HALDUP_MINGW_PREFIX}-g++-posix ${HALDUP_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${HALDUP_MINGW_PREFIX}-gcc-posix ${HALDUP_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${HALDUP_MINGW_PREFIX}-windres)
# The package's programs are stripped, and their DLLs listed, with the
# cross tools.
find_program(CMAKE_STRIP NAMES ${HALDUP_MINGW_PREFIX}-strip)
find_program(CMAKE_OBJDUMP NAMES ${HALDUP_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${HALDUP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
