// The tests of operations include this header; the host and fixture they use
// are the ones of every test.
#pragma once

#include "interp/run_loop.h"
#include "support/run_fixture.h"
