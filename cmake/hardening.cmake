# The usual hardening of an optimised build (Release, RelWithDebInfo,
# MinSizeRel): buffer checks on the C library's string and memory calls, stack
# canaries, position-independent executables, and on ELF hosts a read-only
# relocation table bound at start-up (full RELRO).
#
# The sanitizer and fuzz builds keep all but the buffer checks: the checked
# variants of the C library's calls bypass the sanitizers' own interceptors.
# A Windows build keeps the buffer checks and the canaries; its linker marks
# the executables relocatable by itself, and RELRO is ELF only.
include(CheckPIESupported)

set(haldup_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")

if(NOT HALDUP_SANITIZE AND NOT HALDUP_FUZZ)
  # -U first: some compilers define a level of their own.
  add_compile_options("$<${haldup_optimised}:-U_FORTIFY_SOURCE>"
                      "$<${haldup_optimised}:-D_FORTIFY_SOURCE=3>")
endif()
add_compile_options("$<${haldup_optimised}:-fstack-protector-strong>")
add_link_options("$<${haldup_optimised}:-fstack-protector-strong>")

if(NOT WIN32)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  if(NOT APPLE)
    add_link_options("$<${haldup_optimised}:LINKER:-z,relro>" "$<${haldup_optimised}:LINKER:-z,now>")
  endif()
endif()
