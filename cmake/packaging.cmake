# Installation and the Debian package.
#
# `cmake --install BUILD --prefix DIR` puts the editions' programs in DIR/bin,
# the name DIR/bin/haldup as a link to the first edition's (haldup-a), the
# manual pages (compressed) in DIR/share/man/man1, bash completion in
# DIR/share/bash-completion/completions and the licence in
# DIR/share/doc/haldup. `cpack -G DEB` run in the build folder makes
# haldup_VERSION-RELEASE_ARCH.deb: the same files under /usr, but the name
# haldup managed by update-alternatives (the package's postinst and prerm),
# and the licence as Debian's machine-readable copyright file beside a Debian
# changelog. The editions come from the build's one list (HALDUP_EDITIONS),
# and so do the lines of the maintainer scripts that name them.
#
# Install components:
#   haldup  what both ways install
#   plain   only `cmake --install`: the haldup link, the licence as LICENSE
#   debian  only the package: copyright, changelog.Debian.gz, lintian overrides

# A Windows build packs a folder of its own (cmake/packaging-windows.cmake).
if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/packaging-windows.cmake)
  return()
endif()

include(GNUInstallDirs)

set(HALDUP_MAINTAINER "HALDUP developers <haldup@haldup.invalid>" CACHE STRING
    "Maintainer of the Debian package and of its changelog entries")
set(HALDUP_DEBIAN_RELEASE 1)

find_program(HALDUP_GZIP gzip REQUIRED)
set(haldup_gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${haldup_gen})

# Manual pages and the Debian changelog are installed compressed, as Debian
# policy asks: gzip -9 without the name and time stamp (-n), so the same page
# always gives the same bytes.
set(haldup_compressed)
foreach(page IN LISTS HALDUP_PAGES HALDUP_COMMANDS)
  set(out ${haldup_gen}/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${HALDUP_GZIP} -9n -c ${HALDUP_MAN_DIR}/${page}.1 > ${out}
    DEPENDS ${HALDUP_MAN_DIR}/${page}.1
    VERBATIM)
  list(APPEND haldup_compressed ${out})
endforeach()

# The changelog's newest entry names the version being packaged: the
# project's version and the package's release.
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${haldup_gen}/changelog @ONLY)
add_custom_command(OUTPUT ${haldup_gen}/changelog.Debian.gz
  COMMAND ${HALDUP_GZIP} -9n -c ${haldup_gen}/changelog > ${haldup_gen}/changelog.Debian.gz
  DEPENDS ${haldup_gen}/changelog
  VERBATIM)
add_custom_target(haldup_packaging_files ALL
  DEPENDS ${haldup_compressed} ${haldup_gen}/changelog.Debian.gz)

# Debian's machine-readable copyright file, made from LICENSE: the licence
# text indented by one blank, an empty line written as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE haldup_license)
string(REGEX REPLACE "^MIT License\n\n" "" haldup_license "${haldup_license}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" haldup_holder "${haldup_license}")
set(haldup_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^Copyright [^\n]*\n\n" "" haldup_license "${haldup_license}")
string(REGEX REPLACE "\n$" "" haldup_license "${haldup_license}")
string(REPLACE "\n\n" "\n.\n" haldup_license "${haldup_license}")
string(REPLACE "\n" "\n " haldup_license " ${haldup_license}")
file(CONFIGURE OUTPUT ${haldup_gen}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: haldup
Upstream-Contact: ${HALDUP_MAINTAINER}

Files: *
Copyright: ${haldup_holder}
License: Expat
${haldup_license}
")

# Links: bash-completion looks a command's completion up by the command's
# name, and `cmake --install` makes `haldup` run the first edition.
set(haldup_completion_links)
foreach(program IN LISTS HALDUP_PROGRAMS HALDUP_COMMANDS)
  file(CREATE_LINK haldup ${haldup_gen}/${program} SYMBOLIC)
  list(APPEND haldup_completion_links ${haldup_gen}/${program})
endforeach()
file(MAKE_DIRECTORY ${haldup_gen}/bin)
file(CREATE_LINK haldup-${HALDUP_FIRST_EDITION} ${haldup_gen}/bin/haldup SYMBOLIC)

install(TARGETS ${HALDUP_PROGRAMS}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT haldup)
# A stripped install (the package's) also drops the compiler's .comment
# section, as Debian's own packages do.
if(CMAKE_OBJCOPY AND NOT WIN32)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program ${HALDUP_PROGRAMS})
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()" COMPONENT haldup)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plain)
# haldup-fit and haldup-unfit: scripts, installed as they are.
list(TRANSFORM HALDUP_COMMANDS PREPEND ${CMAKE_SOURCE_DIR}/fit/ OUTPUT_VARIABLE haldup_command_files)
install(PROGRAMS ${haldup_command_files}
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT haldup)
# Manual pages, bash completion, the haldup link and Debian's files belong to
# a POSIX system; a Windows build installs the programs and the licence.
if(NOT WIN32)
  install(FILES ${haldup_compressed}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT haldup)
  install(FILES ${HALDUP_COMPLETION}
                ${haldup_completion_links}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT haldup)
  install(FILES ${haldup_gen}/bin/haldup DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT plain)
  install(FILES ${haldup_gen}/copyright ${haldup_gen}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME haldup
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME haldup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "HALDUP")
set(CPACK_PACKAGE_CONTACT "${HALDUP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "halve or double 8-bit BMP images, streaming a few rows at a time")
# The programs in prose, "haldup-a, haldup-b and haldup-c", and the first
# edition's letter as the pages write it.
set(haldup_programs_prose ${HALDUP_PROGRAMS})
list(POP_BACK haldup_programs_prose haldup_last_program)
list(JOIN haldup_programs_prose ", " haldup_programs_prose)
if(haldup_programs_prose)
  string(APPEND haldup_programs_prose " and ")
endif()
string(APPEND haldup_programs_prose ${haldup_last_program})
string(TOUPPER ${HALDUP_FIRST_EDITION} haldup_first_letter)
set(CPACK_PACKAGE_DESCRIPTION
    "Command-line programs that halve (each 2 x 2 block becomes its rounded\n\
average) or double (each pixel becomes a 2 x 2 block) an 8-bit BMP image 1\n\
to 9 times in one run, one per edition:\n\
${haldup_programs_prose}.\n\
They hold only a few rows in memory and pass the image from one pass to the\n\
next through a temp file named after the target. The editions differ in\n\
their size limits, console layout and failure behaviour; each has a manual\n\
page, and the name haldup runs edition ${haldup_first_letter} unless update-alternatives\n\
picks another.\n\
haldup-fit makes an image of a common format (PNG, JPEG, GIF, TIFF, BMP,\n\
PNM) into such a BMP of a size the editions take, and haldup-unfit makes a\n\
PNG of a result.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY haldup)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HALDUP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${HALDUP_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The maintainer scripts offer each edition under the name haldup, the first
# of the list with the highest priority, and withdraw them in the reverse order.
set(HALDUP_ALTERNATIVES_INSTALL)
set(HALDUP_ALTERNATIVES_REMOVE)
list(LENGTH HALDUP_PROGRAMS haldup_priority)
foreach(program IN LISTS HALDUP_PROGRAMS)
  math(EXPR haldup_priority_value "${haldup_priority} * 10")
  string(APPEND HALDUP_ALTERNATIVES_INSTALL
         "    update-alternatives --install /usr/bin/haldup haldup /usr/bin/${program} ${haldup_priority_value}\n")
  string(PREPEND HALDUP_ALTERNATIVES_REMOVE "    update-alternatives --remove haldup /usr/bin/${program}\n")
  math(EXPR haldup_priority "${haldup_priority} - 1")
endforeach()
string(STRIP "${HALDUP_ALTERNATIVES_INSTALL}" HALDUP_ALTERNATIVES_INSTALL)
string(STRIP "${HALDUP_ALTERNATIVES_REMOVE}" HALDUP_ALTERNATIVES_REMOVE)
foreach(script postinst prerm)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/${script} ${haldup_gen}/${script} @ONLY)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${haldup_gen}/postinst ${haldup_gen}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The completion file does its work where bash-completion loads it;
# haldup-fit and haldup-unfit run on Debian's Python, haldup-fit reads images
# through netpbm and converts their rows with Pillow. The programs themselves
# need none of these.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, netpbm, python3, python3-pil")
# The library dependencies (libc, libstdc++) are read from the binaries where
# dpkg-shlibdeps (package dpkg-dev) is there, else named by hand.
# A cross build (cmake/linux-cross.cmake) packs for the target's architecture
# and names the libraries by hand, with the versions the native build reads:
# the target's libraries on this machine belong to Debian's cross packages,
# not to the packages a user of the target installs.
find_program(HALDUP_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(HALDUP_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${HALDUP_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 10.2)")
elseif(HALDUP_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Which components each generator packs: the Debian package its own set
# (cmake/cpack-options.cmake), every other generator what `cmake --install`
# installs.
set(HALDUP_CPACK_BUILD_DIR ${CMAKE_BINARY_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/cpack-options.cmake.in
               ${CMAKE_BINARY_DIR}/cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-options.cmake)

include(CPack)
