// The names and texts the card shows are elided in the middle past their
// limits, by characters, never inside a character.
#include <gtest/gtest.h>

#include <string>

#include "ShownText.h"
#include "TextUtf8.h"

namespace dorvane {
namespace {

const std::string E = "\u2026";

TEST(ShownText, LongTextKeepsItsEndsAroundAnEllipsis) {
    const std::string e2 = "\xC3\xA9";            // é, two bytes
    const std::string euro = "\xE2\x82\xAC";      // €, three bytes
    const std::string face = "\xF0\x9F\x98\x80";  // four bytes
    const std::string accented = "e\xCC\x81";     // e and a combining acute: one character
    const struct {
        const char* name;
        std::string text;
        std::size_t limit;
        std::size_t ends;
        std::string shown;
    } rows[] = {
        {"empty", "", 5, 2, ""},
        {"shorter", "abc", 5, 2, "abc"},
        {"exactly the limit", "abcde", 5, 2, "abcde"},
        {"one past the limit", "abcdef", 5, 2, "ab" + E + "ef"},
        {"ends shorter than the limit", "abcdefghij", 8, 2, "ab" + E + "ij"},
        {"no ends", "abc", 2, 0, E},
        {"two-byte characters at the limit", e2 + e2 + e2, 3, 1, e2 + e2 + e2},
        {"two-byte characters counted as one", e2 + e2 + e2 + e2, 3, 1, e2 + E + e2},
        {"cut next to three-byte characters", "a" + euro + euro + "b" + euro + "c", 5, 2, "a" + euro + E + euro + "c"},
        {"cut next to four-byte characters", face + face + face + face + face + face, 5, 2, face + face + E + face + face},
        {"a combining mark stays with its letter", accented + accented + "xyz" + accented + accented, 5, 2,
         accented + accented + E + accented + accented},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shown = elidedMiddle(row.text, row.limit, row.ends);
        EXPECT_EQ(shown, row.shown);
        EXPECT_TRUE(isValidUtf8(shown));
        EXPECT_LE(perceivedCharacterCount(shown), row.limit);
    }
}

TEST(ShownText, NamesAndTextsHaveTheirLimits) {
    const std::size_t name = shown_text::kMaxName;
    const std::size_t ends = shown_text::kNameEnds;
    const std::size_t text = shown_text::kMaxText;
    EXPECT_EQ(shownName(std::string(name, 'a')), std::string(name, 'a'));
    EXPECT_EQ(shownName(std::string(name / 2, 'a') + std::string(name / 2 + 1, 'b')),
              std::string(ends, 'a') + E + std::string(ends, 'b'));
    EXPECT_EQ(shownText(std::string(text, 'a')), std::string(text, 'a'));
    EXPECT_EQ(shownText(std::string(text / 2, 'a') + std::string(text / 2 + 1, 'b')),
              std::string(text / 2 - 1, 'a') + E + std::string(text / 2 - 1, 'b'));
    // A name as long as the file the card reads.
    const std::string huge = "[" + std::string(500 << 10, 'n') + "]";
    EXPECT_EQ(shownName(huge), "[" + std::string(ends - 1, 'n') + E + std::string(ends - 1, 'n') + "]");
    EXPECT_EQ(perceivedCharacterCount(shownText(huge)), text - 1);
}

TEST(ShownText, InvalidBytesAreKeptAsTheyAreAndNeverCutInto) {
    // Each invalid byte is one character; a valid sequence beside them stays
    // whole.
    const std::string euro = "\xE2\x82\xAC";
    const std::string text = "\xFF" + euro + "\x80\x80" + euro + "\xFE";
    EXPECT_EQ(elidedMiddle(text, 5, 2), "\xFF" + euro + E + euro + "\xFE");
    EXPECT_EQ(elidedMiddle(text, 6, 2), text);
}

}  // namespace
}  // namespace dorvane
