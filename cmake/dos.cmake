# Builds real-mode DOS programs (MZ executables of the small model) with
# Debian's cross compiler for 32-bit x86 (g++-i686-linux-gnu), its code
# generated for 16-bit segments (-m16, a 386 or later), freestanding: the
# run-time is the project's own (dos_runtime/), linked by the project's
# linker script, which writes the MZ header itself:
#   cmake -S . -B build-dos -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake && cmake --build build-dos
# Each program is linked to an ELF file (NAME.EXE.elf, with NAME.EXE.map)
# and copied out of it as the bytes of NAME.EXE. Linking straight to a
# binary would resolve GNU_UNIQUE symbols (inline variables, static data of
# inline functions) to 0.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(HALDUP_DOS ON)

find_program(CMAKE_CXX_COMPILER NAMES i686-linux-gnu-g++ REQUIRED)
find_program(CMAKE_ASM_COMPILER NAMES i686-linux-gnu-gcc REQUIRED)
find_program(CMAKE_LINKER NAMES i686-linux-gnu-ld REQUIRED)
find_program(HALDUP_DOS_OBJCOPY NAMES i686-linux-gnu-objcopy REQUIRED)
find_program(CMAKE_OBJDUMP NAMES i686-linux-gnu-objdump REQUIRED)
find_program(CMAKE_AR NAMES i686-linux-gnu-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES i686-linux-gnu-ranlib REQUIRED)

# No C library, no libgcc (its helpers are protected-mode code): the compiler
# is checked by building a library, never a program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 16-bit code for a 386; no position-independent code (the compiler makes it
# by default), no stack protector (it reads its guard at %gs:20), no
# exceptions, run-time types, unwind tables or guarded statics, which would
# need a run-time this build does not have.
set(HALDUP_DOS_FLAGS "-m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -Os -std=c++20 \
-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${HALDUP_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16")
# The build types keep -Os: the defaults' -O2 or -O3 would come after it.
set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-g -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_DEBUG "-g" CACHE STRING "")

set(HALDUP_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../dos_runtime/dos.ld)
get_filename_component(HALDUP_DOS_LINKER_SCRIPT ${HALDUP_DOS_LINKER_SCRIPT} ABSOLUTE)
# Any section the script does not place fails the link, and so does a
# segment over 64 KiB (the script's assertions).
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> -m elf_i386 -T ${HALDUP_DOS_LINKER_SCRIPT} --gc-sections --orphan-handling=error --no-warn-rwx-segments -Map <TARGET>.map <LINK_FLAGS> <OBJECTS> -o <TARGET>.elf <LINK_LIBRARIES>"
    "${HALDUP_DOS_OBJCOPY} -O binary <TARGET>.elf <TARGET>")
