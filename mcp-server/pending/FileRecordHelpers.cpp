/*
 * Derives a lowercase extension hint from a file name: "Photo.JPG" gives "jpg", while no dot, a
 * leading dot or a trailing dot give nothing.
 */
#include "FileRecord.h"

namespace dorvane {

std::optional<std::string> fileTypeHintForName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace dorvane
