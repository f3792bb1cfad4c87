# The functions that install a program's files the same way for every
# program of the project (included before the programs' folders):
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
# heading, its "- " items as the entry's lines. Releases of one day follow
# each other by the hour, oldest at midnight, so that each entry is dated
# after the one before it.
function(tresk_debian_changelog output maintainer)
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md lines)
  set(dates "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## [0-9.]+ - ([0-9-]+)$")
      list(APPEND dates ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(text "")
  set(entry "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9.]+) - ([0-9]+)-([0-9]+)-([0-9]+)$")
      string(APPEND text "${entry}")
      # The releases of this day older than this one: the list, newest
      # first, holds this one at its head.
      list(POP_FRONT dates)
      set(hour 0)
      foreach(older IN LISTS dates)
        if(older STREQUAL "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
          math(EXPR hour "${hour} + 1")
        endif()
      endforeach()
      tresk_rfc2822_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${hour} date)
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

# "Tue, 22 Dec 2026 00:00:00 +0000" for a date and hour (Sakamoto's day of
# the week).
function(tresk_rfc2822_date year month day hour result)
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
  if(hour LESS 10)
    set(hour 0${hour})
  endif()
  set(${result} "${weekday}, ${day} ${month_name} ${year} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()

tresk_read_changelog()
set(TRESK_MAINTAINER "Tresk maintainers <maintainers@tresk.invalid>")
