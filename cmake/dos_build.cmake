# The DOS build (cmake/dos.cmake): the DOS programs, their run-time and their
# tests in DOSBox. It builds nothing of the Linux build.
enable_language(ASM)
include(${CMAKE_CURRENT_LIST_DIR}/include_root.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/no_exceptions.cmake)
# The host's sizes and its few host-specific lines (host/sizes.h) take DOS's.
add_compile_definitions(HALDUP_HOST_DOS)

# haldup_dos_program(target NAME FILE.EXE SOURCES ... [LIBRARIES ...]
#                    [STACK bytes] [HEAP bytes])
# A DOS program FILE.EXE in the build folder (with FILE.EXE.elf and
# FILE.EXE.map beside it), linked with the run-time. STACK and HEAP size its
# stack and heap (dos_runtime/dos.ld); by default the heap takes the rest of
# the 64 KiB data segment. Every program is listed in the global property
# HALDUP_DOS_PROGRAMS.
function(haldup_dos_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;STACK;HEAP" "SOURCES;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  haldup_dos_image(${target} NAME ${arg_NAME} STACK ${arg_STACK} HEAP ${arg_HEAP})
endfunction()

# haldup_dos_image(target NAME FILE.EXE [STACK bytes] [HEAP bytes])
# Makes the program `target`, made elsewhere (an edition's own program, from
# its main.cpp), the DOS program FILE.EXE, as haldup_dos_program does.
function(haldup_dos_image target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;STACK;HEAP" "")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_NAME} SUFFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                        LINK_DEPENDS ${HALDUP_DOS_LINKER_SCRIPT})
  target_link_libraries(${target} PRIVATE haldup_dos_runtime)
  # The sizes reach the linker script as absolute symbols of an object of
  # the program's own (dos_runtime/dos.ld says why).
  set(layout)
  foreach(size STACK HEAP)
    if(NOT "${arg_${size}}" STREQUAL "")
      string(TOLOWER ${size} symbol)
      string(APPEND layout "        .globl __${symbol}_size\n        .set __${symbol}_size, ${arg_${size}}\n")
    endif()
  endforeach()
  if(layout)
    set(layout_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_layout.S)
    file(CONFIGURE OUTPUT ${layout_file} CONTENT
         "// The stack and heap of ${arg_NAME} (haldup_dos_program).\n${layout}        .section .note.GNU-stack, \"\", %progbits\n")
    target_sources(${target} PRIVATE ${layout_file})
  endif()
  set_property(GLOBAL APPEND PROPERTY HALDUP_DOS_PROGRAMS ${target})
endfunction()

add_subdirectory(dos_runtime)
add_subdirectory(host)

# The editions' libraries, from the same sources as every other build's, and
# their programs from their own main.cpp. Each edition states the stack its
# deepest run needs (16 KiB, measured on Linux) and refuses to run on less
# than that and the host's margin (host/sizes.h: 2 KiB on DOS); the 16 bytes
# above SP at the start are the linker script's (dos_runtime/dos.ld).
set(HALDUP_DOS_EDITION_STACK 18448)
add_subdirectory(dos)
add_subdirectory(job)
add_subdirectory(edition_a)
add_subdirectory(edition_b)
add_subdirectory(edition_c)
haldup_dos_image(haldup-a NAME HALDUP-A.EXE STACK ${HALDUP_DOS_EDITION_STACK})
haldup_dos_image(haldup-b NAME HALDUP-B.EXE STACK ${HALDUP_DOS_EDITION_STACK})
# Edition C: its stack need on DOS (host/sizes.h: 8 KiB) and the margin; its
# string space (64 KiB) and place table (10 KiB) are segments of their own
# (host/string_arena.h). Its data segment: 2128 bytes of data and 19056 of
# zeroed data, a stack of 10256 bytes and a heap of what is left (34096),
# of which its runs used at most 21664 in DOSBox (the run-time's tables, the
# name fields and the two file buffers).
# Its arithmetic rounds each value it stores to its type: the x87 keeps excess
# precision in registers otherwise.
haldup_dos_image(haldup-c NAME HALDUP-C.EXE STACK 10256)
target_compile_options(haldup_c_runtime PRIVATE -ffloat-store)
target_compile_options(haldup_edition_c PRIVATE -ffloat-store)
# The yardstick of the DOS benchmarks (bench/dos_speed.py).
haldup_dos_program(haldup_dos_yardstick NAME YARDSTIK.EXE SOURCES bench/dos_yardstick.cpp
                   LIBRARIES haldup_host STACK 4096 HEAP 0)
# What the bench programs that run another program share.
add_library(haldup_dos_bench STATIC bench/dos_bench.cpp)
target_link_libraries(haldup_dos_bench PUBLIC haldup_dos_runtime)
haldup_include_root(haldup_dos_bench bench)
# The emulated time of a run in DOSBox (bench/dos_speed.py).
haldup_dos_program(haldup_dos_timerun NAME TIMERUN.EXE SOURCES bench/dos_timerun.cpp
                   LIBRARIES haldup_dos_bench STACK 4096 HEAP 0)
# Where a DOS program's time goes in DOSBox, by place in its code
# (bench/dos_profile.py).
haldup_dos_program(haldup_dos_profile NAME PROFILE.EXE SOURCES bench/dos_profile.cpp bench/dos_profile_tick.S
                   LIBRARIES haldup_dos_bench STACK 4096 HEAP 0)
# The package for DOS users (the dos-package target).
include(${CMAKE_CURRENT_LIST_DIR}/dos-package.cmake)
# The test programs that the DOSBox runner starts, and the probe.
add_subdirectory(tests/dosbox/programs)
if(HALDUP_TESTS)
  enable_testing()
  add_subdirectory(tests/dosbox)
endif()
