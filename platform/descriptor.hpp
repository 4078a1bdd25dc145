/*
 * Ties a descriptor's lifetime to one movable, non-copyable object, with -1 standing for none.
 */
#pragma once

#include <utility>

// An open descriptor, closed when it goes.

namespace platform {

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    // Leaves -1 in the source, so its destructor cannot close the number handed over.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Descriptor 0 is valid, so it counts as open.
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

}  // namespace platform
