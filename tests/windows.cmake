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

# The groups that run in-process or on Windows' own terms, each built from
# its files that need no POSIX host (haldup_test's SOURCES); the others need a
# POSIX host (pseudo-terminals, fork, file modes and links). memory_files holds
# its double to the POSIX host's errno values: the Windows host tells a missing
# directory from a missing file itself (ENOTDIR where POSIX says ENOENT), which
# the DOS layer makes the same code 3 of.
set(HALDUP_WINDOWS_TEST_GROUPS support windows host job edition_a edition_b edition_c_runtime all_editions
    fault_sweep single_task_host)

# One test per program (haldup_test); the Wine prefix is made once before the
# first and its wineserver ended after the last.
add_test(NAME wine_prefix_start COMMAND ${HALDUP_WINE_RUN} --start)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
add_test(NAME wine_prefix_stop COMMAND ${HALDUP_WINE_RUN} --stop)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60)

foreach(group ${HALDUP_WINDOWS_TEST_GROUPS})
  add_subdirectory(${group})
endforeach()
