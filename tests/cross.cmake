# The tests of a Linux cross build (cmake/linux-cross.cmake: arm64, 32-bit x86,
# big-endian s390x), run under qemu-user: every test program runs under
# CMAKE_CROSSCOMPILING_EMULATOR, and the programs they start run under it too
# (tests/support/child_process.cpp). GoogleTest is built from the sources that
# Debian's libgtest-dev installs, with the cross compiler. The groups are those
# that need no tool of the host beyond the emulator: the unit tests, edition A
# end to end, the tables of pixels and progress texts of the three editions,
# the fault sweep and the Debian package; not the pseudo-terminal tests (their
# renderer is a library of the host), nor the tests that run the programs as
# another user or through Python and ImageMagick.
set(HALDUP_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross-built tests")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${HALDUP_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
include(GoogleTest)
set(HALDUP_TEST_OUTPUTS ${CMAKE_BINARY_DIR}/tool-outputs)
file(MAKE_DIRECTORY ${HALDUP_TEST_OUTPUTS})

# qemu-i386 (7.2) cannot run the child of a fork in a dynamically linked
# 32-bit x86 program of Debian's C library (the child hangs or faults before
# its first call): there the test programs, which start the editions by fork
# and exec, are linked statically. The editions stay as they are built.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")
endif()

foreach(group support dos job host memory_files edition_a edition_a_e2e edition_b fault_sweep
              safe_faults package)
  add_subdirectory(${group})
endforeach()

# Groups whose folders also hold pseudo-terminal tests, or tests that run the
# programs as another user: their other files.
haldup_test(edition_c_runtime_cross_test
  SOURCES edition_c_runtime/numbers_test.cpp edition_c_runtime/string_space_test.cpp
          edition_c_runtime/strings_test.cpp edition_c_runtime/console_test.cpp
          edition_c_runtime/run_program_test.cpp edition_c_runtime/files_test.cpp
  LIBRARIES haldup_c_runtime)
haldup_test(planted_link_cross_test
  SOURCES shared_folders/planted_link_test.cpp
  LIBRARIES haldup_edition_a haldup_edition_b haldup_edition_c)
haldup_test(all_editions_cross_test
  SOURCES all_editions/pixels_test.cpp all_editions/progress_test.cpp
  PROGRAMS ${HALDUP_PROGRAMS})
