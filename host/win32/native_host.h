// The host that this build runs on, for code that is not tied to one system.
#pragma once

#include "win32_host.h"

namespace tresk {

using NativeHost = Win32Host;

}  // namespace tresk
