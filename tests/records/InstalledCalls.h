#pragma once

#include "records/SystemCalls.h"

namespace fixture {

// System calls that every file operation uses while the object lives; the real ones, except
// where a subclass overrides them.
class InstalledCalls : public records::SystemCalls {
  public:
    InstalledCalls() { records::installSystemCalls(this); }
    ~InstalledCalls() override { records::installSystemCalls(nullptr); }
    InstalledCalls(const InstalledCalls&) = delete;
    InstalledCalls& operator=(const InstalledCalls&) = delete;
};

} // namespace fixture
