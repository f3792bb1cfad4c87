# Installs the build into a scratch prefix with `cmake --install`, checks that
# the program and its manual page are where GNUInstallDirs puts them, and runs
# the installed program on a tiny job (tresk.job, the default script).
#   cmake -DBUILD_DIR=<build> -DSCRATCH=<folder> -DBINDIR=bin -DMANDIR=share/man
#         -P install_test.cmake
foreach(variable BUILD_DIR SCRATCH BINDIR MANDIR)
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
foreach(installed ${BINDIR}/tresk ${MANDIR}/man1/tresk.1)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${prefix}/${installed}")
  endif()
endforeach()

# The installed program, run without an argument, reads tresk.job.
file(WRITE ${work}/in.bin "hello, tresk")
file(WRITE ${work}/tresk.job ":Read in.bin :RPos 7 :Create out.bin :Copy\n")
execute_process(COMMAND ${prefix}/${BINDIR}/tresk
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
message(STATUS "installed into ${prefix} and ran ${prefix}/${BINDIR}/tresk")
