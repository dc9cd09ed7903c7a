# `cpack` in a build directory makes a Debian package and a tarball of what
# `cmake --install` installs.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the gravlin developers")
set(CPACK_PACKAGE_CONTACT ${GRAVLIN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert raw grayscale samples into PGM images")
set(CPACK_PACKAGE_DESCRIPTION
    "gravlin reads raw grayscale samples, one or two bytes each in either byte
order, from a file or standard input and writes them as a PGM (P5) image on
standard output. It skips a foreign header and padding after every row, takes
rows top first or bottom first, and deduces a square image's side from the
input's length. With the size given it streams in one row of memory.
gravlin-probe finds an unknown raw file's layout (width, height, header,
padding, sample size, byte order) from its bytes and prints ready gravlin
command lines.

Released under the MIT License.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No dependencies for a static program; the libraries a shared one needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
