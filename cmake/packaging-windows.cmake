# The Windows package. `cpack -G ZIP` run in a Windows build folder makes
# haldup-VERSION-win64.zip: one folder holding the three programs, README.md,
# LICENSE.txt and the manual pages as HTML in manual/ (Windows has no man),
# linked to one another. `cmake --install` puts the same files in its prefix.

find_program(HALDUP_MANDOC mandoc)
set(haldup_html_dir ${CMAKE_BINARY_DIR}/manual)
set(haldup_html)
if(HALDUP_MANDOC)
  file(MAKE_DIRECTORY ${haldup_html_dir})
  foreach(page IN LISTS HALDUP_PAGES)
    set(out ${haldup_html_dir}/${page}.html)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${HALDUP_MANDOC} -DPAGE=${HALDUP_MAN_DIR}/${page}.1 -DOUT=${out}
              -P ${CMAKE_SOURCE_DIR}/cmake/man-to-html.cmake
      DEPENDS ${HALDUP_MAN_DIR}/${page}.1 ${CMAKE_SOURCE_DIR}/cmake/man-to-html.cmake
      VERBATIM)
    list(APPEND haldup_html ${out})
  endforeach()
  add_custom_target(haldup_manual_html ALL DEPENDS ${haldup_html})
else()
  message(WARNING "mandoc not found: the Windows package will hold no manual pages (apt-get install mandoc)")
endif()

install(TARGETS ${HALDUP_PROGRAMS} RUNTIME DESTINATION . COMPONENT haldup)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . COMPONENT haldup)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT haldup)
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
