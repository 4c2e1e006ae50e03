#pragma once

#include "core/Errors.h"

#include <QString>

namespace records {

// The file error the game reports for a system call that failed with the errno: its code and
// message, as the old platform had them.
core::InOutError fileError(int error);
// The same for a call on the file of that name, where a missing folder is told apart.
core::InOutError fileError(const QString& name, int error);

} // namespace records
