// Windows spellings of the few POSIX calls that the tests use; the Windows
// build of the tests includes this header in every test source.
#pragma once

#include <direct.h>

// Windows folders have no permission bits.
inline int mkdir(const char* name, int) {
  return _mkdir(name);
}
