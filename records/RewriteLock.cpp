#include "records/RewriteLock.h"

#include "records/SystemCalls.h"
#include "shell/Errors.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace records {

namespace {

constexpr auto Patience = std::chrono::seconds(2);
constexpr auto Pause = std::chrono::milliseconds(5);
constexpr int SharingViolation = 32;

} // namespace

RewriteLock::RewriteLock() {
    SystemCalls& calls = systemCalls();
    const int fd = calls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (!held || std::chrono::steady_clock::now() >= deadline) {
            calls.close(fd);
            if (held)
                throw shell::InOutError::withCode(SharingViolation);
            return;
        }
        std::this_thread::sleep_for(Pause);
    }
    fd_ = fd;
}

RewriteLock::~RewriteLock() {
    if (fd_ >= 0)
        systemCalls().close(fd_);
}

} // namespace records
