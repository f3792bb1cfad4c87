// The host that this build runs on, for code that is not tied to one system.
#pragma once

#include "posix_host.h"

namespace tresk {

using NativeHost = PosixHost;

}  // namespace tresk
