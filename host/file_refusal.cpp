#include "host/file_refusal.hpp"

namespace host {

std::optional<std::string> refusal_of(const platform::FileFacts& facts) {
    if (!facts.regular) return std::string(kNotRegularFile);
    if (!facts.owned_by_user)
        return "refused, as it belongs to another user (uid " + std::to_string(facts.owner) + ")";
    if (facts.links > 1)
        return "refused, as it has " + std::to_string(facts.links) + " names (hard links)";
    return std::nullopt;
}

}  // namespace host
