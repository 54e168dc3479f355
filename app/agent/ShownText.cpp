#include "ShownText.h"

#include <algorithm>

#include "TextUtf8.h"

namespace dorvane {

std::string elidedMiddle(std::string_view text, std::size_t limit, std::size_t ends) {
    // No more bytes than the limit: no more characters either (the common
    // case, without a walk over the text).
    if (text.size() <= limit) return std::string(text);
    const std::size_t count = perceivedCharacterCount(text);
    if (count <= limit) return std::string(text);
    const std::size_t kept = std::min(ends, count / 2);
    std::string shown(text.substr(0, perceivedCharacterPrefixLength(text, kept)));
    shown.append("\u2026");
    shown.append(text.substr(perceivedCharacterPrefixLength(text, count - kept)));
    return shown;
}

}  // namespace dorvane
