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
# A program that holds the C library names the source it was built from in
# Built-Using, so that the archive keeps that source as long as the package.
# CPack has no variable for the field; it writes each field as "Name:
# value" on a line of its own, so the field follows Section's value on the
# next line (the package check reads it back).
if(gravlin_link STREQUAL "static")
  find_program(DPKG_QUERY dpkg-query)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a
                  OUTPUT_VARIABLE libc_archive OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${libc_archive}" libc_archive)
  set(libc_source "")
  if(DPKG_QUERY AND EXISTS "${libc_archive}")
    execute_process(COMMAND ${DPKG_QUERY} -S ${libc_archive}
                    OUTPUT_VARIABLE libc_owner OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX REPLACE ":.*" "" libc_owner "${libc_owner}")
    if(libc_owner)
      execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})"
                              ${libc_owner}
                      OUTPUT_VARIABLE libc_source OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(libc_source)
    string(APPEND CPACK_DEBIAN_PACKAGE_SECTION "\nBuilt-Using: ${libc_source}")
  else()
    message(WARNING "no package owns ${libc_archive}: the .deb names no Built-Using")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No dependencies for a static program; the libraries a shared one needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
