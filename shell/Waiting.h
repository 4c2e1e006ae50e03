#pragma once

// The application installs the wait that the player sees (the wait cursor, the windows kept
// painted, the input held back) behind the core's interface.
#include "records/Waiting.h"

namespace shell {
using records::installWaiting;
using records::Waiting;
} // namespace shell
