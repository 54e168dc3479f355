/*
 * Recognises blank characters by comparing raw bytes with a fixed table of the UTF-8 encodings of
 * Unicode White_Space. Each entry is flagged as a space separator, a line break or neither. inSet
 * filters that table for the chosen BlankSet. blankLengthAt matches a table entry starting at a
 * position and blankLengthBefore one ending there. trimBlanks and splitAtBlanks walk the text with
 * these two, so bytes matching no entry are kept as they are.
 */
#include "UnicodeBlanks.h"

#include <array>
#include <cstdint>

namespace dorvane::mcp {

namespace {

// The two flags select the entry for the narrower sets; the tab has neither and is admitted to
// spacesAndTabs by its bytes in inSet.
struct Blank {
    std::string_view bytes;
    bool zs;         // space separator
    bool lineBreak;  // also counts as a line break
};

// Unicode White_Space, in UTF-8.
constexpr std::array<Blank, 25> kBlanks{{
    {"\t", false, false},          {"\n", false, true},           {"\v", false, true},
    {"\f", false, true},           {"\r", false, true},           {" ", true, false},
    {"\xC2\x85", false, true},     {"\xC2\xA0", true, false},     {"\xE1\x9A\x80", true, false},
    {"\xE2\x80\x80", true, false}, {"\xE2\x80\x81", true, false}, {"\xE2\x80\x82", true, false},
    {"\xE2\x80\x83", true, false}, {"\xE2\x80\x84", true, false}, {"\xE2\x80\x85", true, false},
    {"\xE2\x80\x86", true, false}, {"\xE2\x80\x87", true, false}, {"\xE2\x80\x88", true, false},
    {"\xE2\x80\x89", true, false}, {"\xE2\x80\x8A", true, false}, {"\xE2\x80\xA8", false, true},
    {"\xE2\x80\xA9", false, true}, {"\xE2\x80\xAF", true, false}, {"\xE2\x81\x9F", true, false},
    {"\xE3\x80\x80", true, false},
}};

bool inSet(const Blank& blank, BlankSet set) {
    switch (set) {
        case BlankSet::whitespaceAndNewlines: return true;
        case BlankSet::spacesAndTabs: return blank.zs || blank.bytes == "\t";
        case BlankSet::lineBreaks: return blank.lineBreak;
    }
    return false;
}

// The byte length of the blank character that ends at `end`, 0 when none does.
std::size_t blankLengthBefore(std::string_view text, std::size_t end, BlankSet set) {
    // Tries each table entry against the bytes just before end; the first match wins.
    for (const auto& blank : kBlanks)
        if (inSet(blank, set) && text.substr(0, end).ends_with(blank.bytes)) return blank.bytes.size();
    return 0;
}

}  // namespace

std::size_t blankLengthAt(std::string_view text, std::size_t i, BlankSet set) {
    // rest is empty when i equals the size, which gives 0; an i beyond the size makes substr throw
    // std::out_of_range.
    const std::string_view rest = text.substr(i);
    for (const auto& blank : kBlanks)
        if (inSet(blank, set) && rest.starts_with(blank.bytes)) return blank.bytes.size();
    return 0;
}

std::string_view trimBlanks(std::string_view text, BlankSet set) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        const std::size_t n = blankLengthAt(text, begin, set);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        const std::size_t n = blankLengthBefore(text, end, set);
        // Stops when a match found from the end would reach back past begin into bytes the front
        // loop already trimmed.
        if (n == 0 || end - n < begin) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitAtBlanks(std::string_view text, BlankSet set) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = blankLengthAt(text, i, set);
        if (n == 0) {
            ++i;
            continue;
        }
        // Runs of blanks and blanks at either end yield no empty pieces: "a\t\tb " with
        // spacesAndTabs gives "a" and "b".
        if (i > start) pieces.push_back(text.substr(start, i - start));
        i += n;
        start = i;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace dorvane::mcp
