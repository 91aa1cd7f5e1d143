# The DOS build (cmake/dos.cmake): the DOS programs, their run-time and their
# tests in DOSBox. It builds nothing of the Linux build.
enable_language(ASM)
include(${CMAKE_CURRENT_LIST_DIR}/include_root.cmake)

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
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_NAME} SUFFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                        LINK_DEPENDS ${HALDUP_DOS_LINKER_SCRIPT})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} haldup_dos_runtime)
  # The sizes reach the linker script as absolute symbols of an object of
  # the program's own (dos_runtime/dos.ld says why).
  set(layout)
  foreach(size STACK HEAP)
    if(DEFINED arg_${size})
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
# The test programs that the DOSBox runner starts, and the probe.
add_subdirectory(tests/dosbox/programs)
if(HALDUP_TESTS)
  enable_testing()
  add_subdirectory(tests/dosbox)
endif()
