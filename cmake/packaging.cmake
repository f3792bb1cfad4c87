# Installing and packaging: the program, its manual page, the documentation,
# editor and shell support, and the Debian package (cmake/install.cmake has
# the functions; a second program installs itself in its own folder).

install(TARGETS tresk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
tresk_manual_page(${PROJECT_SOURCE_DIR}/tresk.1)

# The documentation: the licence as the copyright file, the changelog in
# Debian's format, the README, the reference and the example jobs.
set(TRESK_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
tresk_debian_changelog(${TRESK_DEBIAN_CHANGELOG} "${TRESK_MAINTAINER}")
tresk_gzip(${TRESK_DEBIAN_CHANGELOG} ${TRESK_DEBIAN_CHANGELOG}.gz)
install(FILES ${TRESK_DEBIAN_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# The README as installed links to the licence and the changelog under the
# names they have there; the other documents it links to are installed
# beside it.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
foreach(link "LICENSE=copyright" "CHANGELOG.md=changelog.gz")
  string(REPLACE "=" ";" link ${link})
  list(GET link 0 source_name)
  list(GET link 1 installed_name)
  string(FIND "${readme}" "[${source_name}](${source_name})" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md has no link [${source_name}](${source_name}) to rename for its installed copy")
  endif()
  string(REPLACE "[${source_name}](${source_name})" "[${installed_name}](${installed_name})" readme "${readme}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/doc/README.md.new "${readme}")
configure_file(${CMAKE_BINARY_DIR}/doc/README.md.new ${CMAKE_BINARY_DIR}/doc/README.md COPYONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/README.md CONTRIBUTING.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES bench/README.md bench/results.md bench/chart.svg DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.job")
install(PROGRAMS examples/demo.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Editor and shell support.
install(FILES editors/vim/syntax/tresk.vim DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vim/vimfiles/syntax)
install(FILES editors/vim/ftdetect/tresk.vim DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vim/vimfiles/ftdetect)
install(FILES editors/bash-completion/tresk
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
if(TARGET tresk-check)
  install(FILES editors/bash-completion/tresk-check
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
endif()

# `cpack -G DEB` in the build folder makes the Debian package.
if(NOT TRESK_HOST STREQUAL "posix")
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tresk)
set(CPACK_PACKAGE_VENDOR "Tresk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "split, join, cut and patch binary files under the control of a script")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tresk carries out a small script of statements (Read, Create, RPos, Copy,\n"
  "UpTo, From, Fill, SkipDup, Repeat, System) against at most two input files\n"
  "and one output file: it cuts byte ranges, splits a file into numbered\n"
  "pieces and joins them again, cuts at hex markers, patches bytes in place,\n"
  "and runs shell commands between the steps. tresk-check finds the traps in\n"
  "a script before it runs.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRESK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(TRESK_DPKG_SHLIBDEPS dpkg-shlibdeps)
# libcrypto, which TRESK_SUMS opens with dlopen, is named by hand: the scan
# of the programs' linked libraries does not see it.
if(TRESK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libssl3")
endif()
# The compilers' notes in .comment tell nothing at run time: the installed
# programs go without them.
if(CMAKE_OBJCOPY)
  foreach(program tresk tresk-check)
    if(TARGET ${program})
      install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
        \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}
        COMMAND_ERROR_IS_FATAL ANY)")
    endif()
  endforeach()
endif()
install(FILES cmake/tresk.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tresk)
include(CPack)
