#pragma once

// How long a test waits for the window system or the accessibility bus before it fails: what
// takes milliseconds alone takes seconds on a loaded two-core machine.
inline constexpr int patienceMs = 60'000;
