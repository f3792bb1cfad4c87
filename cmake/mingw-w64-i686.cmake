# Toolchain of the 32-bit Windows console program: Debian's mingw-w64 cross
# compiler (g++-mingw-w64-i686), linking the C++ runtime in statically so that
# tresk.exe needs only the system's own libraries. Where Wine is installed it
# runs the cross-built programs (the test suite under ctest).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TRESK_MINGW_PREFIX i686-w64-mingw32)
# The compilers of the POSIX thread model: GoogleTest needs std::mutex, which
# the default (win32) thread model of GCC 12 lacks. The threads library is
# linked in statically like the rest.
set(CMAKE_C_COMPILER ${TRESK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRESK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TRESK_MINGW_PREFIX}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_FIND_ROOT_PATH /usr/${TRESK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TRESK_WINE wine)
if(TRESK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRESK_WINE})
endif()
