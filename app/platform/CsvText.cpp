/*
 * Builds CSV text: one field at a time, always quoted, then a header and lines joined by line
 * feeds.
 */
#include "CsvText.h"

#include "TextUtf8.h"

namespace dorvane {

std::string csvQuoted(std::string_view text) {
    const std::string clean = sanitizedUtf8(text);
    std::string field;
    field.reserve(clean.size() + 2);
    field.push_back('"');
    for (char c : clean) {
        // Doubling a quote keeps it inside the field, so a"b becomes "a""b".
        if (c == '"') field.push_back('"');
        field.push_back(c);
    }
    field.push_back('"');
    return field;
}

std::string csvDocument(std::string_view header, const std::vector<std::string>& lines) {
    std::string text(header);
    for (const auto& line : lines) {
        text.push_back('\n');
        text.append(line);
    }
    return text;
}

}  // namespace dorvane
