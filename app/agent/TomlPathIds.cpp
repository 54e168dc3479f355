#include "TomlPathIds.h"

#include <functional>

namespace dorvane {

std::size_t TomlPathIds::StepHash::operator()(const Step& step) const {
    // Mixed as boost's hash_combine mixes, so that one part under two
    // parents does not fall into one bucket.
    const std::size_t part = std::hash<std::string_view>{}(step.second);
    return part ^ (step.first + 0x9e3779b97f4a7c15ULL + (part << 6) + (part >> 2));
}

std::size_t TomlPathIds::child(std::size_t parent, std::string_view part) {
    return ids_.try_emplace(Step{parent, part}, ids_.size() + 1).first->second;
}

}  // namespace dorvane
