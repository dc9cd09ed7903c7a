# How the programs in GRAVLIN_PROGRAMS are linked and installed: each with its
# compressed manual page and its bash completion, beside the license and the
# notices of what they hold of other projects.
include(CheckLinkerFlag)
include(GNUInstallDirs)

if(NOT GRAVLIN_LINK MATCHES "^(static|static-runtime|shared)$")
  message(FATAL_ERROR "GRAVLIN_LINK is '${GRAVLIN_LINK}': use static, static-runtime or shared")
endif()

# A static program starts without the dynamic loader mapping and relocating
# the shared C++ runtime, which for a small image costs more than the
# conversion itself. AddressSanitizer and libFuzzer cannot link statically,
# so a sanitized build is always linked shared.
set(gravlin_link ${GRAVLIN_LINK})
string(FIND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" "-fsanitize" sanitizer_at)
if(NOT gravlin_link STREQUAL "shared" AND (GRAVLIN_FUZZ OR NOT sanitizer_at EQUAL -1))
  message(STATUS "gravlin: sanitizers are on, so the programs are linked shared")
  set(gravlin_link shared)
endif()
set(gravlin_link_options)
if(gravlin_link STREQUAL "static")
  # A static PIE keeps address-space randomisation; a toolchain without one
  # gets a plain static link, and one without a static C library only the
  # static C++ runtime. So does a system without the C library's license
  # text (Debian keeps it), which the copyright file of a program that holds
  # it refers to.
  set(lgpl /usr/share/common-licenses/LGPL-2.1)
  check_linker_flag(CXX -static-pie GRAVLIN_HAS_STATIC_PIE)
  check_linker_flag(CXX -static GRAVLIN_HAS_STATIC)
  if(NOT EXISTS ${lgpl})
    message(WARNING "no ${lgpl} to ship: only the C++ runtime is linked statically")
    set(gravlin_link static-runtime)
  elseif(GRAVLIN_HAS_STATIC_PIE)
    set(gravlin_link_options -static-pie)
  elseif(GRAVLIN_HAS_STATIC)
    set(gravlin_link_options -static)
  else()
    message(WARNING "no static C library here: only the C++ runtime is linked statically")
    set(gravlin_link static-runtime)
  endif()
endif()
if(gravlin_link STREQUAL "static-runtime")
  set(gravlin_link_options -static-libstdc++ -static-libgcc)
endif()

# Debian ships manual pages compressed, and man reads them so everywhere.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(manual_pages)
foreach(program IN LISTS GRAVLIN_PROGRAMS)
  target_link_options(${program} PRIVATE ${gravlin_link_options})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${program}.1 ${page}
    COMMAND ${GZIP_PROGRAM} -9nf ${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${program}.1
    VERBATIM)
  list(APPEND manual_pages ${page}.gz)

  # bash-completion loads a command's completion from a file of its name.
  install(FILES completion/${program}.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The compiler's and the static C library's objects each leave a .comment
# section of tool versions, which the programs have no use for; removed from
# what is installed, after install(TARGETS) has stripped it.
if(CMAKE_OBJCOPY)
  foreach(program IN LISTS GRAVLIN_PROGRAMS)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
        COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# A static PIE is an ELF object of the shared kind with no libraries to
# name, which lintian takes for a shared library that forgot them; the
# package carries its overrides for that.
if(gravlin_link_options STREQUAL "-static-pie")
  set(overrides ${PROJECT_BINARY_DIR}/lintian-overrides)
  file(WRITE ${overrides} "\
# The programs are static PIEs: shared objects by their ELF type, which need
# no library at all, so there is none for them to name.
")
  foreach(program IN LISTS GRAVLIN_PROGRAMS)
    file(APPEND ${overrides}
         "${PROJECT_NAME}: shared-library-lacks-prerequisites [usr/bin/${program}]\n")
  endforeach()
  install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${PROJECT_NAME})
endif()

# The changelog, compressed as Debian keeps it.
set(changelog ${PROJECT_BINARY_DIR}/doc/changelog)
configure_file(doc/changelog.in ${changelog} @ONLY)
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND ${GZIP_PROGRAM} -9nkf ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(compressed_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The license, and what a static program holds of other projects: GCC's
# runtime exception lets its libraries be part of a program under any
# license; the C library's license asks for its notice and where its text
# is, and for the means to relink.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE GRAVLIN_LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(STRIP "${GRAVLIN_LICENSE_TEXT}" GRAVLIN_LICENSE_TEXT)  # the template ends the line
set(GRAVLIN_LINKED_NOTICE "")
if(gravlin_link STREQUAL "static")
  string(APPEND GRAVLIN_LINKED_NOTICE "
The programs are linked statically, so they hold parts of:

- the GNU C Library, under the GNU Lesser General Public License, version
  2.1 or later, whose text is /usr/share/common-licenses/LGPL-2.1 on
  Debian systems. Whoever hands the programs on also hands on, or offers,
  the source of gravlin (which rebuilds and relinks them against a changed
  C library) and of the C library they were built with (on Debian:
  apt-get source glibc, the version that the package's Built-Using names).
")
endif()
if(NOT gravlin_link STREQUAL "shared")
  if(GRAVLIN_LINKED_NOTICE STREQUAL "")
    string(APPEND GRAVLIN_LINKED_NOTICE "
The programs hold parts of:
")
  endif()
  string(APPEND GRAVLIN_LINKED_NOTICE "
- GCC's runtime libraries (libstdc++, libgcc), under the GNU General Public
  License, version 3 or later, with the GCC Runtime Library Exception,
  version 3.1, which lets them be part of a program under any license.
")
endif()
configure_file(doc/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
