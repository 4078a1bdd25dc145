#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class StartFailure {
    none,
    no_memory,     // the system had no memory for the new process
    cannot_start,  // the program is missing, not runnable, or refused
};

// Starts programs and waits for them; the environment they inherit is the program's own.
class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // The environment entries, "NAME=value", in their order.
    virtual std::vector<std::string_view> environment() const = 0;
    // Runs the program with these arguments (the first is its own name) on the inherited
    // standard streams and waits until it has ended.
    virtual StartFailure run_and_wait(const std::string& program,
                                      const std::vector<std::string>& arguments) = 0;
};

// The real one.
class PosixProcessRunner final : public ProcessRunner {
  public:
    std::vector<std::string_view> environment() const override;
    StartFailure run_and_wait(const std::string& program,
                              const std::vector<std::string>& arguments) override;
};

}  // namespace platform
