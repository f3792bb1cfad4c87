// The host that this build runs on, for code that is not tied to one system.
#pragma once

#include "dos_host.h"

namespace tresk {

using NativeHost = DosHost;

}  // namespace tresk
