#pragma once

#include <stdexcept>
#include <string>

// A filed application marked as read by the group, the Maildir way, so that mail readers
// pointed at the store agree: moved from new/ to cur/ in one step with the flag S added to its
// name, or, in cur/ already, renamed there with S among its flags. The bytes are never touched.

namespace store {

// An application that could not be marked: the one line that says so.
class MarkFailure : public std::runtime_error {
  public:
    MarkFailure(const std::string& line, bool missing_or_refused)
        : std::runtime_error(line), missing_or_refused_(missing_or_refused) {}

    // Not there, not a store's, or not this user's to move; as opposed to a fault of the device.
    bool missing_or_refused() const { return missing_or_refused_; }

  private:
    bool missing_or_refused_;
};

// Marks the application at `path` (in a store's new/ or cur/) as seen and returns its path now.
// One already seen stays as it is. The move needs write on new/ and cur/; a cur/ that is missing
// is made only in a store of the running user's own. Throws MarkFailure.
std::string mark_seen(const std::string& path);

}  // namespace store
