#include "nodes/merge/DuplicateName.h"

#include <cstdint>

namespace kobu::merge {

std::string duplicateName(const std::string& name,
                          const std::function<bool(const std::string&)>& isTaken) {
    std::string candidate = name;
    // Each taken candidate is one object of a finite container, so the search ends.
    for (std::uint64_t k = 0; isTaken(candidate); ++k) {
        candidate = name + "_duplicate" + std::to_string(k);
    }
    return candidate;
}

}  // namespace kobu::merge
