#include "TomlEscapes.h"

#include "Bytes.h"
#include "TextUtf8.h"

namespace dorvane {

namespace {

// The code point of `digits` hexadecimal digits at text[i], when it is a
// Unicode scalar value.
std::optional<char32_t> hexScalar(std::string_view text, std::size_t i, std::size_t digits) {
    if (i + digits > text.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const int digit = hexDigitValue(text[i + k]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

}  // namespace

std::string decodeTomlEscapes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 'b': result += '\b'; break;
        case 't': result += '\t'; break;
        case 'n': result += '\n'; break;
        case 'f': result += '\f'; break;
        case 'r': result += '\r'; break;
        case 'u':
        case 'U': {
            const std::size_t digits = next == 'u' ? 4 : 8;
            if (const auto scalar = hexScalar(text, i + 1, digits)) {
                result += encodeUtf8(std::u32string(1, *scalar));
                i += digits;
            } else {
                result += next;
            }
            break;
        }
        default: result += next; break;
        }
    }
    return result;
}

std::optional<std::string> encodeTomlBasicString(std::string_view text) {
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
