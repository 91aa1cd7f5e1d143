# Installation and the Debian package.
#
# `cmake --install BUILD --prefix DIR` puts the three programs in DIR/bin and
# their manual pages in DIR/share/man/man1; `cpack -G DEB` run in the build
# folder makes haldup_VERSION_ARCH.deb, which installs the same files under /usr.

include(GNUInstallDirs)

install(TARGETS haldup-a haldup-b haldup-c
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
          ${CMAKE_SOURCE_DIR}/man/haldup-a.1
          ${CMAKE_SOURCE_DIR}/man/haldup-b.1
          ${CMAKE_SOURCE_DIR}/man/haldup-c.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME haldup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "HALDUP")
set(CPACK_PACKAGE_CONTACT "HALDUP maintainers <haldup@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "halve or double 8-bit BMP images, streaming a few rows at a time")
set(CPACK_PACKAGE_DESCRIPTION
    "Three command-line programs, haldup-a, haldup-b and haldup-c, that halve\n\
(each 2 x 2 block becomes its rounded average) or double (each pixel becomes\n\
a 2 x 2 block) an 8-bit BMP image 1 to 9 times in one run. They hold only a\n\
few rows in memory and pass the image from one pass to the next through a\n\
temp file named after the target. The three editions differ in their size\n\
limits, console layout and failure behaviour; each has a manual page.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY haldup)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies (libc, libstdc++) are read from the binaries where
# dpkg-shlibdeps (package dpkg-dev) is there, else named by hand.
find_program(HALDUP_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(HALDUP_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
