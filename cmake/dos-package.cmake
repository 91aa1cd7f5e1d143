# The package for DOS users: `cmake --build build-dos --target dos-package`
# makes build-dos/haldup-VERSION-dos.zip, laid out as a FreeDOS package:
#   APPINFO/HALDUP.LSM   its metadata
#   BIN/                 the programs of the editions this build makes
#   DOC/HALDUP/          README.TXT (cmake/dos/README.TXT, CR LF), each
#                        manual page as plain text of 80 columns in CR LF in
#                        its DOS form (cmake/man-for-host.awk), LICENSE.TXT
#                        and SAMPLE.BMP, a sample image
# cmake/dos_package.py writes it; tests/dosbox/package_test.py checks it.
find_program(HALDUP_MANDOC mandoc)
find_program(HALDUP_AWK NAMES awk mawk gawk)
find_program(HALDUP_PACKAGE_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(HALDUP_PACKAGE_PYTHON3 python3)

set(haldup_dos_package_programs)
set(haldup_dos_pages haldup)
set(HALDUP_DOS_README_PROGRAMS "")
foreach(edition IN LISTS HALDUP_EDITIONS)
  if(TARGET haldup-${edition})
    string(TOUPPER ${edition} letter)
    list(APPEND haldup_dos_package_programs $<TARGET_FILE:haldup-${edition}>)
    list(APPEND haldup_dos_pages haldup-${edition})
    string(APPEND HALDUP_DOS_README_PROGRAMS "  BIN\\HALDUP-${letter}.EXE   edition ${letter}\n")
  endif()
endforeach()

set(haldup_dos_package_in ${CMAKE_BINARY_DIR}/dos-package-in)
configure_file(${CMAKE_SOURCE_DIR}/cmake/dos/README.TXT ${haldup_dos_package_in}/README.TXT @ONLY)
set(haldup_dos_page_files)
foreach(page IN LISTS haldup_dos_pages)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1 ${haldup_dos_package_in}/${page}.1 @ONLY)
  list(APPEND haldup_dos_page_files ${haldup_dos_package_in}/${page}.1)
endforeach()

if(HALDUP_MANDOC AND HALDUP_AWK AND HALDUP_PACKAGE_PYTHON3)
  set(HALDUP_DOS_PACKAGE ${CMAKE_BINARY_DIR}/haldup-${PROJECT_VERSION}-dos.zip)
  string(TIMESTAMP haldup_dos_date "%Y-%m-%d" UTC)
  add_custom_command(OUTPUT ${HALDUP_DOS_PACKAGE}
    COMMAND ${HALDUP_PACKAGE_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/dos_package.py
            --out ${HALDUP_DOS_PACKAGE} --version ${PROJECT_VERSION} --date ${haldup_dos_date}
            --awk ${HALDUP_AWK} --filter ${CMAKE_SOURCE_DIR}/cmake/man-for-host.awk --mandoc ${HALDUP_MANDOC}
            --readme ${haldup_dos_package_in}/README.TXT --license ${CMAKE_SOURCE_DIR}/LICENSE
            --pages ${haldup_dos_page_files} --programs ${haldup_dos_package_programs}
    DEPENDS ${haldup_dos_package_programs} ${haldup_dos_page_files} ${haldup_dos_package_in}/README.TXT
            ${CMAKE_SOURCE_DIR}/cmake/dos_package.py ${CMAKE_SOURCE_DIR}/cmake/man-for-host.awk ${CMAKE_SOURCE_DIR}/LICENSE
    VERBATIM)
  add_custom_target(dos-package ALL DEPENDS ${HALDUP_DOS_PACKAGE})
else()
  message(WARNING "mandoc, awk or python3 not found: no dos-package target (tools/install-test-deps.sh)")
endif()
