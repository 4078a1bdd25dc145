#pragma once

#include <cerrno>

// Why a program could not be started, as the program's callers tell it apart: no memory for the
// process, or a program that cannot be run. The error numbers behind it stay in platform/.

namespace platform {

enum class StartFailure {
    none,
    no_memory,     // the system had no memory for the new process
    cannot_start,  // the program is missing, not runnable, or refused
};

// The kind of a failed start's error number.
inline StartFailure start_failure_of(int error) {
    return error == ENOMEM || error == EAGAIN ? StartFailure::no_memory
                                              : StartFailure::cannot_start;
}

}  // namespace platform
