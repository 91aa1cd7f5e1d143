# The Windows package. `cpack -G ZIP` run in a Windows build folder makes
# haldup-VERSION-win64.zip: one folder holding the three programs, the sample
# maker make_image.exe, whose image the README's first lines halve, the
# package's own README.txt (cmake/windows/README.txt, written for the command
# prompt) and LICENSE.txt (with CR LF line ends), the pictures in docs/, and
# the manual pages as HTML in manual/ (Windows has no man), in their Windows
# form, linked to one another. `cmake --install` puts the same files in its prefix.

find_program(HALDUP_MANDOC mandoc)
find_program(HALDUP_AWK NAMES awk mawk gawk REQUIRED)
set(haldup_html_dir ${CMAKE_BINARY_DIR}/manual)
set(haldup_html)
if(HALDUP_MANDOC)
  file(MAKE_DIRECTORY ${haldup_html_dir})
  foreach(page IN LISTS HALDUP_PAGES)
    set(out ${haldup_html_dir}/${page}.html)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${HALDUP_MANDOC} -DAWK=${HALDUP_AWK} -DPAGE=${HALDUP_MAN_DIR}/${page}.1
              -DOUT=${out} -P ${CMAKE_SOURCE_DIR}/cmake/man-to-html.cmake
      DEPENDS ${HALDUP_MAN_DIR}/${page}.1 ${CMAKE_SOURCE_DIR}/cmake/man-to-html.cmake
              ${CMAKE_SOURCE_DIR}/cmake/man-for-host.awk
      VERBATIM)
    list(APPEND haldup_html ${out})
  endforeach()
  add_custom_target(haldup_manual_html ALL DEPENDS ${haldup_html})
else()
  message(WARNING "mandoc not found: the Windows package will hold no manual pages (apt-get install mandoc)")
endif()

# The README (with the version filled in) and the licence with CR LF line
# ends, and the pictures the README names beside it.
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/README.txt ${CMAKE_BINARY_DIR}/package-text-in/README.txt @ONLY)
set(haldup_texts)
foreach(text ${CMAKE_BINARY_DIR}/package-text-in/README.txt:README.txt ${CMAKE_SOURCE_DIR}/LICENSE:LICENSE.txt)
  string(REPLACE ":" ";" names ${text})
  list(GET names 0 in)
  list(GET names 1 out)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package-text/${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${CMAKE_BINARY_DIR}/package-text/${out}
            -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${in} ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    VERBATIM)
  list(APPEND haldup_texts ${CMAKE_BINARY_DIR}/package-text/${out})
endforeach()
add_custom_target(haldup_package_texts ALL DEPENDS ${haldup_texts})
file(GLOB haldup_pictures ${CMAKE_SOURCE_DIR}/docs/*.png)

install(TARGETS ${HALDUP_PROGRAMS} make_image RUNTIME DESTINATION . COMPONENT haldup)
install(FILES ${haldup_texts} DESTINATION . COMPONENT haldup)
install(FILES ${haldup_pictures} DESTINATION docs COMPONENT haldup)
if(haldup_html)
  install(FILES ${haldup_html} DESTINATION manual COMPONENT haldup)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME haldup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "HALDUP")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "halve or double 8-bit BMP images, streaming a few rows at a time")
set(CPACK_PACKAGE_FILE_NAME haldup-${PROJECT_VERSION}-win64)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
include(CPack)
