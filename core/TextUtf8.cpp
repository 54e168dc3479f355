/*
 * Validates, repairs and measures UTF-8 text, all on top of decodeOne, which reads one sequence
 * and rejects anything malformed. isValidUtf8, sanitizedUtf8 and decodeUtf8 walk the text with it
 * and, after a rejected sequence, step one byte, so each bad byte yields one U+FFFD.
 * singleLineText decodes, remaps control code points and re-encodes only when something changed.
 * walkPerceived counts non-combining code points for both perceived-character functions.
 */
#include "TextUtf8.h"

#include <cstdint>

namespace dorvane {

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when it is
// invalid (overlong forms, surrogates and values past U+10FFFF included).
static std::size_t decodeOne(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    // The lead byte's top bits give the length, its remaining bits seed cp, and min is the
    // smallest value that length may encode; continuation bytes (10xxxxxx) and leads F8 and above
    // reach the final else.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // This rejects overlong forms: C0 80 decodes to 0, below min 0x80, so it is invalid. Leads F5
    // to F7 pass the mask but exceed 0x10FFFF here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool isValidUtf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decodeOne(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string sanitizedUtf8(std::string_view text) {
    // Valid input is copied as is. Otherwise a truncated tail such as "a\xC3" becomes "a" plus one
    // U+FFFD, because the two-byte sequence runs past the end.
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decodeOne(text, i, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string singleLineText(std::string_view text) {
    std::u32string points = decodeUtf8(text);
    // Starts true for invalid input so the U+FFFD that decodeUtf8 put in gets encoded; valid text
    // without control characters is returned byte for byte.
    bool changed = !isValidUtf8(text);
    for (char32_t& cp : points) {
        char32_t shown = cp;
        if (cp < 0x20) shown = 0x2400 + cp;
        else if (cp == 0x7F) shown = 0x2421;
        else if (cp >= 0x80 && cp <= 0x9F) shown = 0xFFFD;
        else if (cp == 0x2028 || cp == 0x2029) shown = 0x2424;
        if (shown != cp) {
            cp = shown;
            changed = true;
        }
    }
    return changed ? encodeUtf8(points) : std::string(text);
}

// Combining marks that attach to the previous character: the Unicode blocks of
// combining diacritics, plus variation selectors and the zero-width joiner.
bool isCombiningMark(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
           (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           (cp >= 0x0483 && cp <= 0x0489) || (cp >= 0x0591 && cp <= 0x05BD) || (cp >= 0x0610 && cp <= 0x061A) ||
           (cp >= 0x064B && cp <= 0x065F) || (cp >= 0x3099 && cp <= 0x309A) || cp == 0x200D ||
           (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Walks the perceived characters of `utf8`; stops before the character that
// would make `limit` and returns the bytes walked, counting into `count`.
static std::size_t walkPerceived(std::string_view utf8, std::size_t limit, std::size_t& count) {
    count = 0;
    char32_t cp;
    bool previousJoiner = false;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = decodeOne(utf8, i, cp);
        if (n == 0) {  // an invalid byte counts as one character
            n = 1;
            cp = 0xFFFD;
        }
        // A combining mark joins the previous character unless nothing came before it, and the
        // code point after a zero-width joiner is merged too: e followed by U+0301 counts once.
        if (!(isCombiningMark(cp) && count > 0) && !previousJoiner) {
            // The prefix ends before the next counted character, so combining marks that follow
            // the last counted one stay inside it.
            if (count == limit) return i;
            ++count;
        }
        previousJoiner = cp == 0x200D;
        i += n;
    }
    return utf8.size();
}

std::size_t perceivedCharacterCount(std::string_view utf8) {
    std::size_t count;
    // The largest size_t as limit never stops the walk early, so count ends as the total.
    walkPerceived(utf8, static_cast<std::size_t>(-1), count);
    return count;
}

std::size_t perceivedCharacterPrefixLength(std::string_view utf8, std::size_t count) {
    std::size_t walked;
    return walkPerceived(utf8, count, walked);
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decodeOne(text, i, cp);
        out.push_back(n == 0 ? U'\uFFFD' : cp);
        i += n == 0 ? 1 : n;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    // Only a lower bound: code points above U+007F take two to four bytes.
    out.reserve(text.size());
    for (char32_t cp : text) {
        // Values past U+10FFFF and surrogates have no UTF-8 form, so they are written as U+FFFD.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace dorvane
