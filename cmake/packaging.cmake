# Installing and packaging. Every file that `cmake --install` puts in place
# is named here or through the two functions below, so that a second program
# installs its manual page the same way:
#
#   tresk_manual_page(<page>)   the page with the project's version and the
#                               date of the latest CHANGELOG.md entry in its
#                               .TH line, compressed with gzip -9n, into
#                               share/man/man<section>
#   tresk_gzip(<input> <output>) compresses a file at build time (gzip -9n:
#                               no name, no time stamp, the same bytes on
#                               every build)
include(GNUInstallDirs)
find_program(TRESK_GZIP gzip)

function(tresk_gzip input output)
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${input} ${output}.tmp
    COMMAND ${TRESK_GZIP} -9n -f ${output}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.tmp.gz ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The latest entry of CHANGELOG.md ("## 2.1.0 - 2026-12-22") gives the
# release date; it must be the project's version.
function(tresk_read_changelog)
  set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  file(STRINGS ${changelog} heads REGEX "^## ")
  list(GET heads 0 latest)
  if(NOT latest MATCHES "^## ([0-9.]+) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    message(FATAL_ERROR "CHANGELOG.md: the latest entry must begin \"## <version> - <yyyy-mm-dd>\": ${latest}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG.md's latest entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
  endif()
  set(TRESK_RELEASE_DATE ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

function(tresk_manual_page source)
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(name ${source} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  if(NOT text MATCHES "^\\.TH ([^ \n]+) ([0-9])[^\n]*")
    message(FATAL_ERROR "${source} does not begin with a .TH line")
  endif()
  set(section ${CMAKE_MATCH_2})
  string(REGEX REPLACE "^\\.TH [^\n]*"
    ".TH ${CMAKE_MATCH_1} ${section} ${TRESK_RELEASE_DATE} \"Tresk ${PROJECT_VERSION}\" \"User Commands\""
    text "${text}")
  set(page ${CMAKE_BINARY_DIR}/man/${name})
  file(WRITE ${page}.new "${text}")
  configure_file(${page}.new ${page} COPYONLY)
  if(TRESK_GZIP)
    tresk_gzip(${page} ${page}.gz)
    set(page ${page}.gz)
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# CHANGELOG.md as a Debian changelog: one entry per "## <version> - <date>"
# heading, its "- " items as the entry's lines.
function(tresk_debian_changelog output maintainer)
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md lines)
  set(text "")
  set(entry "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9.]+) - ([0-9]+)-([0-9]+)-([0-9]+)$")
      string(APPEND text "${entry}")
      tresk_rfc2822_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
      string(APPEND text "tresk (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      set(entry "\n -- ${maintainer}  ${date}\n\n")
    elseif(line MATCHES "^- (.*)")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  +(.*)" AND NOT entry STREQUAL "")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  string(APPEND text "${entry}")
  string(REGEX REPLACE "\n\n$" "\n" text "${text}")
  file(WRITE ${output}.new "${text}")
  configure_file(${output}.new ${output} COPYONLY)
endfunction()

# "Tue, 22 Dec 2026 00:00:00 +0000" for a date (Sakamoto's day of the week).
function(tresk_rfc2822_date year month day result)
  math(EXPR year "${year}")
  math(EXPR month "${month}")
  math(EXPR day "${day}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday)
  list(GET months ${index} month_name)
  if(day LESS 10)
    set(day 0${day})
  endif()
  set(${result} "${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

tresk_read_changelog()
set(TRESK_MAINTAINER "Tresk maintainers <maintainers@tresk.invalid>")

install(TARGETS tresk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
tresk_manual_page(${PROJECT_SOURCE_DIR}/tresk.1)

# The documentation: the licence as the copyright file, the changelog in
# Debian's format, the README, the reference and the example jobs.
set(TRESK_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
tresk_debian_changelog(${TRESK_DEBIAN_CHANGELOG} "${TRESK_MAINTAINER}")
tresk_gzip(${TRESK_DEBIAN_CHANGELOG} ${TRESK_DEBIAN_CHANGELOG}.gz)
install(FILES ${TRESK_DEBIAN_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.job")
install(PROGRAMS examples/demo.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Editor and shell support.
install(FILES editors/vim/syntax/tresk.vim DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vim/vimfiles/syntax)
install(FILES editors/vim/ftdetect/tresk.vim DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vim/vimfiles/ftdetect)
install(FILES editors/bash-completion/tresk
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)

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
  "and runs shell commands between the steps.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRESK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(TRESK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TRESK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
install(FILES cmake/tresk.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tresk)
include(CPack)
