/*
 * Escapes a text byte by byte into the inside of a TOML basic string, after checking that it is
 * valid UTF-8. Bytes of multi-byte sequences are 0x80 or above, so they fall through the switch
 * unchanged.
 */
#include "TomlEscapes.h"

#include "TextUtf8.h"

namespace dorvane {

std::optional<std::string> encodeTomlBasicString(std::string_view text) {
    // Checking first means an encoded result never holds invalid UTF-8.
    if (!isValidUtf8(text)) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() + 8);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': result += "\\\\"; break;
        case '"': result += "\\\""; break;
        case '\b': result += "\\b"; break;
        case '\t': result += "\\t"; break;
        case '\n': result += "\\n"; break;
        case '\f': result += "\\f"; break;
        case '\r': result += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                result += "\\u00";
                result += kHex[byte >> 4];
                result += kHex[byte & 0xF];
            } else {
                result += c;
            }
        }
    }
    return result;
}

}  // namespace dorvane
