#pragma once
// File names on Linux are bytes. Text that goes into JSON passes through here
// so that invalid UTF-8 is replaced (U+FFFD) instead of making a writer throw.
#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane {

bool isValidUtf8(std::string_view text);
std::string sanitizedUtf8(std::string_view text);
// A name as it is shown on one line: invalid UTF-8 replaced as above, and
// every control character made visible instead of breaking or hiding the
// line: C0 controls become their control pictures (newline "\u240A"), DEL
// "\u2421", the C1 controls "\uFFFD", the line and paragraph separators
// "\u2424". Only for showing; the name itself stays as it is.
std::string singleLineText(std::string_view text);
// User-perceived characters: code points that are not combining marks.
std::size_t perceivedCharacterCount(std::string_view utf8);
// The byte length of the first `count` user-perceived characters (all of
// `utf8` when it has no more), counted as perceivedCharacterCount counts.
std::size_t perceivedCharacterPrefixLength(std::string_view utf8, std::size_t count);

// Code points of UTF-8 text; every invalid byte becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
// Combining marks that attach to the previous character (the combining
// diacritic blocks, variation selectors, the zero-width joiner).
bool isCombiningMark(char32_t cp);

}  // namespace dorvane
