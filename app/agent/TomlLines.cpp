/*
 * Splits a text into lines as views into it, after setting aside a leading byte order mark. Each
 * line keeps its own ending, and usesCrLf is judged from the first ending alone.
 */
#include "TomlLines.h"

namespace dorvane {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Empty content counts as blank, since nothing is found.
bool isBlankTomlLine(std::string_view content) { return content.find_first_not_of(" \t") == std::string_view::npos; }

TomlLines TomlLines::split(std::string_view text) {
    TomlLines result;
    if (text.starts_with(kByteOrderMark)) {
        result.byteOrderMark = text.substr(0, kByteOrderMark.size());
        text.remove_prefix(kByteOrderMark.size());
    }
    bool sawEnding = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto feed = text.find('\n', start);
        const std::size_t stop = feed == std::string_view::npos ? text.size() : feed;
        std::size_t contentEnd = stop;
        // A CR belongs to the ending only before a line feed. For example, "a\r\nb" gives ("a",
        // "\r\n") and ("b", ""), while a lone CR at the end of the text stays in the content.
        if (feed != std::string_view::npos && contentEnd > start && text[contentEnd - 1] == '\r') --contentEnd;
        const std::size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
        result.lines.push_back({text.substr(start, contentEnd - start), text.substr(contentEnd, next - contentEnd)});
        // Only the first line that has an ending decides usesCrLf; later lines may differ.
        if (!sawEnding && feed != std::string_view::npos) {
            sawEnding = true;
            result.usesCrLf = contentEnd != stop;
        }
        start = next;
    }
    return result;
}

}  // namespace dorvane
