# Installs the build into a scratch prefix with `cmake --install`, checks that
# every file of installed-files.txt is there, and runs the installed program
# on a tiny job (tresk.job, the default script).
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<sources> -DSCRATCH=<folder>
#         -P install_test.cmake
foreach(variable BUILD_DIR SOURCE_DIR SCRATCH)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "install_test.cmake needs -D${variable}=...")
  endif()
endforeach()

set(prefix ${SCRATCH}/prefix)
set(work ${SCRATCH}/work)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${work})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/installed-files.txt lines REGEX "^[^#]")
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "[^ ]+" fields "${line}")
  list(GET fields 0 installed)
  list(LENGTH fields count)
  if(count GREATER 1)
    list(GET fields 1 condition)
    if(NOT EXISTS ${SOURCE_DIR}/${condition})
      continue()
    endif()
  endif()
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${prefix}/${installed}")
  endif()
endforeach()

# The installed program, run without an argument, reads tresk.job.
file(WRITE ${work}/in.bin "hello, tresk")
file(WRITE ${work}/tresk.job ":Read in.bin :RPos 7 :Create out.bin :Copy\n")
execute_process(COMMAND ${prefix}/bin/tresk
  WORKING_DIRECTORY ${work}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE console)
set(expected "Tresk: reading 'tresk.job'\nCopy 'in.bin' => 'out.bin' 5\n\n<OK>\n")
if(NOT status EQUAL 0 OR NOT console STREQUAL expected)
  message(FATAL_ERROR "installed tresk: status ${status}, console:\n${console}")
endif()
file(READ ${work}/out.bin copied)
if(NOT copied STREQUAL "tresk")
  message(FATAL_ERROR "out.bin holds '${copied}' instead of 'tresk'")
endif()
message(STATUS "installed into ${prefix} and ran ${prefix}/bin/tresk")
