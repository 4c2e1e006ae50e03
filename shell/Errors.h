#pragma once

// The error boundary catches the core's exceptions; a file error is one of them.
#include "core/Errors.h"

namespace shell {
using core::Exception;
} // namespace shell
