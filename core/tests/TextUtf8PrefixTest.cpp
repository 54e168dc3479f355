/*
 * Tests for the UTF-8 helpers. They check that a prefix of N perceived characters is measured in
 * bytes, keeping combining marks and zero-width joins with their base, counting an invalid byte as
 * one character, and clamping N to the text. They also check that decoding and encoding substitute
 * U+FFFD for input they cannot represent.
 */
#include <gtest/gtest.h>

#include "TextUtf8.h"

namespace dorvane {
namespace {

TEST(TextUtf8PrefixTest, PrefixCountsPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"abc", 2, 2},
        {"abc", 5, 3},
        {"e\xCC\x81x", 1, 3},       // e + combining acute stays whole
        {"\xC3\xA9x", 1, 2},        // precomposed é
        {"a\xE2\x80\x8D" "bc", 1, 5},  // a ZWJ b is one character
        {"\xFFz", 1, 1},            // an invalid byte counts as one
        {"", 3, 0},
        {"ab", 0, 0},
    };
    // The result is a byte length. A count beyond the text gives its whole length, and a count of
    // 0 gives 0.
    for (const auto& c : cases) EXPECT_EQ(perceivedCharacterPrefixLength(c.text, c.count), c.bytes) << c.text;
}

TEST(TextUtf8PrefixTest, DecodeAndEncodeRoundTrip) {
    EXPECT_EQ(decodeUtf8("a\xC3\xA9\xF0\x9F\x98\x80"), (std::u32string{U'a', 0xE9, 0x1F600}));
    // The stray byte and the truncated lead byte each decode to one U+FFFD.
    EXPECT_EQ(decodeUtf8("a\xFF\xC3"), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(encodeUtf8(std::u32string{U'a', 0xE9, 0x20AC, 0x1F600}), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A surrogate and a value above the Unicode range each encode as one replacement sequence.
    EXPECT_EQ(encodeUtf8(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(isCombiningMark(0x0301));
    EXPECT_FALSE(isCombiningMark(U'a'));
}

}  // namespace
}  // namespace dorvane
