# The tests of a Windows build. GoogleTest is built from the sources that
# Debian's libgtest-dev installs, with the same cross compiler. Every test
# program runs under CMAKE_CROSSCOMPILING_EMULATOR (tools/wine-run.sh: Wine
# with the build folder's own prefix); each program is one test, since every
# start of a program under Wine costs a good fraction of a second.
set(HALDUP_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows tests")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${HALDUP_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
if(NOT TARGET GTest::gtest)  # newer GoogleTest makes these itself
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

add_library(haldup_test_support STATIC
  support/bmp.cpp
  support/fault_files.cpp
  support/image_files.cpp
  support/progress.cpp
  support/texts.cpp
  support/editions.cpp
  support/files.cpp
  support/windows_process.cpp)
target_link_libraries(haldup_test_support PUBLIC haldup_host GTest::gtest)
haldup_include_root(haldup_test_support tests)
# The groups that run in-process or on Windows' own terms; the others need a
# POSIX host (pseudo-terminals, fork, file modes and links). memory_files holds
# its double to the POSIX host's errno values: the Windows host tells a missing
# directory from a missing file itself (ENOTDIR where POSIX says ENOENT), which
# the DOS layer makes the same code 3 of.
set(HALDUP_WINDOWS_TEST_GROUPS windows host job edition_a fault_sweep)

# One test per program (haldup_test); the Wine prefix is made once before the
# first and its wineserver ended after the last.
add_test(NAME wine_prefix_start COMMAND ${HALDUP_WINE_RUN} --start)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
add_test(NAME wine_prefix_stop COMMAND ${HALDUP_WINE_RUN} --stop)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60)

foreach(group ${HALDUP_WINDOWS_TEST_GROUPS})
  add_subdirectory(${group})
endforeach()

# Groups whose folders also hold tests that need a POSIX host: their other
# files, as Windows programs of their own.
haldup_test(edition_b_windows_test
  SOURCES edition_b/command_line_test.cpp edition_b/record_file_test.cpp edition_b/faults_test.cpp
  LIBRARIES haldup_edition_b)
haldup_test(edition_c_runtime_windows_test
  SOURCES edition_c_runtime/numbers_test.cpp edition_c_runtime/string_space_test.cpp
          edition_c_runtime/strings_test.cpp edition_c_runtime/console_test.cpp
          edition_c_runtime/run_program_test.cpp
  LIBRARIES haldup_c_runtime)
haldup_test(all_editions_windows_test
  SOURCES all_editions/pixels_test.cpp all_editions/progress_test.cpp
  PROGRAMS haldup-a haldup-b haldup-c)
