#pragma once

#include <chrono>

namespace records {

// How the program passes the time while it waits for another program, such as another copy of
// the game rewriting the data file. The application installs one that keeps the windows
// painted; tests install one with a clock of their own.
class Waiting {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~Waiting() = default;
    virtual Clock::time_point now() const;
    // Around the pauses of one wait: begin before the first, end after the last.
    virtual void begin() {}
    virtual void pause(std::chrono::milliseconds duration);
    virtual void end() {}
};

// Makes `waiting` the one every later wait uses; nullptr restores the plain sleep. The caller
// keeps ownership and must uninstall it before destroying it.
void installWaiting(Waiting* waiting);
Waiting& installedWaiting();

} // namespace records
