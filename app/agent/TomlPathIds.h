#pragma once
// Numbers for key paths, equal for equal paths: a path is numbered part by
// part from the number of its parent, so a path that extends one already
// numbered (a key under its table's path) costs only its own parts, however
// long the parent's path is, and the paths of two documents numbered by the
// same TomlPathIds are compared by number.
//
// The parts are viewed, not copied: each must outlive the numbering. One
// thread at a time.
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace dorvane {

class TomlPathIds {
public:
    // The number of the empty path.
    static constexpr std::size_t kRoot = 0;

    // The number of the path `parent` followed by `part`; a new number the
    // first time that path is asked for.
    std::size_t child(std::size_t parent, std::string_view part);

private:
    using Step = std::pair<std::size_t, std::string_view>;
    struct StepHash {
        std::size_t operator()(const Step& step) const;
    };

    std::unordered_map<Step, std::size_t, StepHash> ids_;
};

}  // namespace dorvane
