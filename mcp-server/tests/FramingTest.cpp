/*
 * Tests MessageFramer, which cuts a byte stream into messages framed either by Content-Length
 * headers or as bare JSON values on lines, and logs an event for each decision. The first message
 * received fixes the mode that writeMode() reports, though later messages in the other form are
 * still taken. Table cases fix the messages, the mode and the exact event sequence. Further tests
 * check that results never depend on how reads split the stream and that the bytes examined stay
 * within a small multiple of the input. contentLengthOfHeader and trimASCIIWhitespace are tested
 * on their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "MessageFramer.h"

namespace dorvane::mcp {
namespace {

using Mode = TransportWriteMode;
using Lines = std::vector<std::string>;

// One scripted input: the expected messages, final write mode and events must all match exactly,
// and limit overrides the framer's size limit.
struct FramingCase {
    const char* name;
    Lines chunks;  // appended in turn; messages are drained after each
    Lines messages;
    Mode mode;
    Lines events;
    std::size_t limit = MessageFramer::kMaxMessageBytes;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

struct Outcome {
    Lines messages;
    Lines events;
    Mode mode;
};

// Appends each chunk and drains every message it completes before the next chunk, so cases split
// across chunks show what the framer holds back between reads.
Outcome feed(const FramingCase& c) {
    Outcome out;
    MessageFramer framer([&out](std::string_view event) { out.events.emplace_back(event); }, c.limit);
    for (const auto& chunk : c.chunks) {
        framer.append(chunk);
        while (auto message = framer.nextMessage()) out.messages.push_back(*message);
    }
    out.mode = framer.writeMode();
    return out;
}

const std::string kFramedMode = "transport_mode=content_length_framed";
const std::string kLineMode = "transport_mode=line_delimited_json";

// buffered counts every byte in the buffer when the message is cut, header included.
// "Content-Length: 5\r\n\r\n[1,2]" is 17 + 4 + 5 = 26, and three 24-byte frames in one read log
// 72, 48 and 24.
std::string received(std::size_t length, std::size_t buffered) {
    return "message_received content_length=" + std::to_string(length) + " buffered=" + std::to_string(buffered);
}

// A header key matches case-insensitively, and its value may have blanks around it and a leading
// plus. A space before the colon, a leading space, or a negative, empty, trailing-letter or
// over-64-bit value drops the header block. dropping_buffer counts the block with its blank line:
// "Content-Length : 5\r\n\r\n" is 18 + 4 = 22. 9223372036854775807 parses but exceeds a limit of
// 16, so its body is skipped.
const FramingCase kCases[] = {
    {"CrLfHeader", {"Content-Length: 5\r\n\r\n[1,2]"}, {"[1,2]"}, Mode::contentLengthFramed,
     {kFramedMode, received(5, 26)}},
    {"LfLfHeader", {"Content-Length: 5\n\n[1,2]"}, {"[1,2]"}, Mode::contentLengthFramed,
     {kFramedMode, received(5, 24)}},
    {"UpperCaseKey", {"CONTENT-LENGTH: 5\r\n\r\n[1,2]"}, {"[1,2]"}, Mode::contentLengthFramed,
     {kFramedMode, received(5, 26)}},
    {"NoSpaceAfterColon", {"content-length:5\r\n\r\n[1,2]"}, {"[1,2]"}, Mode::contentLengthFramed,
     {kFramedMode, received(5, 25)}},
    {"BlanksAroundValue", {"Content-Length: \t 5 \t\r\n\r\n[1,2]"}, {"[1,2]"}, Mode::contentLengthFramed,
     {kFramedMode, received(5, 30)}},
    {"PlusSign", {"Content-Length: +5\r\n\r\n[1,2]"}, {"[1,2]"}, Mode::contentLengthFramed,
     {kFramedMode, received(5, 27)}},
    {"OtherHeaderLinesIgnored", {"Content-Type: application/json\r\nContent-Length: 5\r\nX-A: b\r\n\r\n[1,2]"},
     {"[1,2]"}, Mode::contentLengthFramed, {kFramedMode, received(5, 66)}},
    // A header without a usable length goes with its blank line; what follows
    // is read afresh (here a JSON value without a line feed).
    {"SpaceBeforeColonDropsTheHeader", {"Content-Length : 5\r\n\r\n[1,2]"}, {"[1,2]"}, Mode::lineDelimitedJSON,
     {"missing_content_length header=Content-Length : 5 dropping_buffer=22", "message_received_unframed_whole bytes=5",
      kLineMode}},
    {"LeadingSpaceDropsTheHeader", {" Content-Length: 5\r\n\r\n{}"}, {"{}"}, Mode::lineDelimitedJSON,
     {"missing_content_length header= Content-Length: 5 dropping_buffer=22", "message_received_unframed_whole bytes=2",
      kLineMode}},
    {"NegativeLengthDropsTheHeader", {"Content-Length: -1\r\n\r\nxy"}, {}, Mode::unknown,
     {"missing_content_length header=Content-Length: -1 dropping_buffer=22", "unframed_buffer bytes=2 preview=xy"}},
    {"TrailingLetterDropsTheHeader", {"Content-Length: 5x\r\n\r\n"}, {}, Mode::unknown,
     {"missing_content_length header=Content-Length: 5x dropping_buffer=22"}},
    {"EmptyValueDropsTheHeader", {"Content-Length:\r\n\r\n"}, {}, Mode::unknown,
     {"missing_content_length header=Content-Length: dropping_buffer=19"}},
    {"HeaderPreviewEscapesLineBreaks", {"Content-Type: x\r\nFoo: y\r\n\r\n"}, {}, Mode::unknown,
     {"missing_content_length header=Content-Type: x\\r\\nFoo: y dropping_buffer=27"}},
    {"HeaderNotUtf8DropsTheHeader", {"\xFF: 1\r\n\r\n"}, {}, Mode::unknown,
     {"header_decode_failed bytes=4 dropping_buffer=8"}},
    {"ZeroLengthIsEmptyMessage", {"Content-Length: 0\r\n\r\n"}, {""}, Mode::contentLengthFramed,
     {kFramedMode, received(0, 21)}},
    {"BodyInTwoReads", {"Content-Length: 5\r\n\r\n[1", ",2]"}, {"[1,2]"}, Mode::contentLengthFramed,
     {kFramedMode, received(5, 26)}},
    {"ThreeMessagesInOneRead",
     {"Content-Length: 3\r\n\r\n[1]Content-Length: 3\r\n\r\n[2]Content-Length: 3\r\n\r\n[3]"},
     {"[1]", "[2]", "[3]"}, Mode::contentLengthFramed,
     {kFramedMode, received(3, 72), received(3, 48), received(3, 24)}},
    {"HeaderSplitBeforeBlankLine", {"Content-Length: 5\r\n", "\r\n[1,2]"}, {"[1,2]"}, Mode::contentLengthFramed,
     {"unframed_buffer bytes=19 preview=Content-Length: 5\\r\\n", kFramedMode, received(5, 26)}},
    {"JsonLine", {"{\"a\":1}\n"}, {"{\"a\":1}"}, Mode::lineDelimitedJSON,
     {"message_received_unframed bytes=7", kLineMode}},
    {"FirstMessageFixesLineMode", {"{\"a\":1}\nContent-Length: 3\r\n\r\n[1]"}, {"{\"a\":1}", "[1]"},
     Mode::lineDelimitedJSON, {"message_received_unframed bytes=7", kLineMode, received(3, 24)}},
    {"FirstMessageFixesFramedMode", {"Content-Length: 3\r\n\r\n[1]{\"a\":1}\n"}, {"[1]", "{\"a\":1}"},
     Mode::contentLengthFramed, {kFramedMode, received(3, 32), "message_received_unframed bytes=7"}},
    {"CrLfLineAndLeadingBlanks", {" \t{\"a\":1}\r\n"}, {"{\"a\":1}"}, Mode::lineDelimitedJSON,
     {"message_received_unframed bytes=7", kLineMode}},
    {"WholeBufferWithoutLineFeed", {"{\"a\":1}"}, {"{\"a\":1}"}, Mode::lineDelimitedJSON,
     {"message_received_unframed_whole bytes=7", kLineMode}},
    {"IncompleteObjectWaits", {"{\"a\":", "1}"}, {"{\"a\":1}"}, Mode::lineDelimitedJSON,
     {"unframed_buffer bytes=5 preview={\"a\":", "message_received_unframed_whole bytes=7", kLineMode}},
    {"BracketInsideStringDoesNotClose", {"{\"a\":\"}\"", "}"}, {"{\"a\":\"}\"}"}, Mode::lineDelimitedJSON,
     {"unframed_buffer bytes=8 preview={\"a\":\"}\"", "message_received_unframed_whole bytes=9", kLineMode}},
    {"TwoObjectsOnOneLineAreTwoMessages", {"{}{}\n"}, {"{}", "{}"}, Mode::lineDelimitedJSON,
     {"message_received_unframed bytes=2", kLineMode, "message_received_unframed bytes=2"}},
    {"AValueThatDoesNotParseDropsItsLine", {"{\"a\"}[1]\n[2]\n"}, {"[2]"}, Mode::lineDelimitedJSON,
     {"unframed_line_not_json bytes=8 preview={\"a\"}[1]", "message_received_unframed bytes=3", kLineMode}},
    {"BareNumberDroppedArrayTaken", {"5\n[1]\n"}, {"[1]"}, Mode::lineDelimitedJSON,
     {"unframed_line_not_json bytes=1 preview=5", "message_received_unframed bytes=3", kLineMode}},
    {"BlankAndStrayLinesThenJson", {"\n  \nnot json\n{\"a\":1}\n"}, {"{\"a\":1}"}, Mode::lineDelimitedJSON,
     {"unframed_line_not_json bytes=8 preview=not json", "message_received_unframed bytes=7", kLineMode}},
    {"JsonLineThenEmptyLineIsNoHeader", {"{\"a\":1}\n\n"}, {"{\"a\":1}"}, Mode::lineDelimitedJSON,
     {"message_received_unframed bytes=7", kLineMode}},
    {"UnframedPreviewLoggedOnce", {"xx", "yy"}, {}, Mode::unknown, {"unframed_buffer bytes=2 preview=xx"}},
    {"StrayContentLengthLineBeforeJson", {"Content-Length: 5\n{\"a\":1}\n"}, {"{\"a\":1}"},
     Mode::lineDelimitedJSON,
     {"unframed_line_not_json bytes=17 preview=Content-Length: 5", "message_received_unframed bytes=7", kLineMode}},
    {"OversizedBodySkipped", {"Content-Length: 20\r\n\r\n0123456789", "0123456789{\"a\":1}\n"}, {"{\"a\":1}"},
     Mode::lineDelimitedJSON,
     {"message_too_large content_length=20 limit=16", "message_received_unframed bytes=7", kLineMode}, 16},
    {"OversizedLineSkippedToItsEnd", {"[\"aaaaaaaaaaaaaaaaaa", "aaa\"]\n{\"b\":2}\n"}, {"{\"b\":2}"},
     Mode::lineDelimitedJSON,
     {"message_too_large buffered=20 limit=16", "message_received_unframed bytes=7", kLineMode}, 16},
    {"HugeLengthIsTooLarge", {"Content-Length: 9223372036854775807\r\n\r\n{}"}, {}, Mode::unknown,
     {"message_too_large content_length=9223372036854775807 limit=16"}, 16},
    {"BytesAfterAValueStartTheNextMessage", {"{}}", "}}", "\n{\"a\":1}\n"}, {"{}", "{\"a\":1}"},
     Mode::lineDelimitedJSON,
     {"message_received_unframed bytes=2", kLineMode, "unframed_buffer bytes=1 preview=}",
      "unframed_line_not_json bytes=3 preview=}}}", "message_received_unframed bytes=7"}},
    {"BytesBeforeTheWholeValueWaitForTheLineEnd", {"x{}", "\n[]"}, {"[]"}, Mode::lineDelimitedJSON,
     {"unframed_buffer bytes=3 preview=x{}", "unframed_line_not_json bytes=3 preview=x{}",
      "message_received_unframed_whole bytes=2", kLineMode}},
    {"JsonTakenWholeThenBlankLineBeforeHeader", {"{\"a\":1}", "\n\nContent-Length: 3\r\n\r\n[1]"},
     {"{\"a\":1}", "[1]"}, Mode::lineDelimitedJSON,
     {"message_received_unframed_whole bytes=7", kLineMode, received(3, 24)}},
    {"LengthBeyond64BitsDropsTheHeader", {"Content-Length: 9223372036854775808\r\n\r\n"}, {}, Mode::unknown,
     {"missing_content_length header=Content-Length: 9223372036854775808 dropping_buffer=39"}},
};

class FramingTest : public testing::TestWithParam<FramingCase> {};

// Across kCases, an unframed line must hold one JSON object or array, so a bare number or a value
// with junk on its line is dropped as unframed_line_not_json. A value that fills the buffer
// without a line feed is taken at once (the "_whole" events), and an unclosed value waits. A line
// over the limit is skipped to its end, and unframed_buffer logs waiting bytes only once.
TEST_P(FramingTest, CutsMessagesAndLogs) {
    const FramingCase& c = GetParam();
    const Outcome out = feed(c);
    EXPECT_EQ(out.messages, c.messages);
    EXPECT_EQ(out.mode, c.mode);
    EXPECT_EQ(out.events, c.events);
}

// Names each instance after its case, since gtest requires names made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FramingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

// A waiting buffer's preview is escaped and cut to 240 characters plus "...", while bytes= still
// reports all 400.
TEST(FramingTest, LongUnframedPreviewIsCut) {
    Lines events;
    MessageFramer framer([&events](std::string_view e) { events.emplace_back(e); });
    framer.append(std::string(400, 'x'));
    EXPECT_FALSE(framer.nextMessage());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "unframed_buffer bytes=400 preview=" + std::string(240, 'x') + "...");
}

// A header cut off in the middle of its key is kept until it completes, and taking the message
// leaves nothing buffered.
TEST(FramingTest, BufferIsKeptAfterPartialHeader) {
    MessageFramer framer;
    framer.append("Content-Len");
    EXPECT_FALSE(framer.nextMessage());
    framer.append("gth: 2\r\n\r\n{}");
    EXPECT_EQ(framer.nextMessage(), "{}");
    EXPECT_EQ(framer.bufferedBytes(), 0u);
}

// Input that never completes what it starts, read in blocks as standard input
// arrives: a Content-Length line followed by a header block that does not end,
// and a line of bytes that trail a closed object. Each block must cost work
// in proportion to its own size, not to everything buffered so far.
TEST(FramingTest, EndlessHeadersAndTrailingBytesAreReadInOnePass) {
    // About a megabyte of filler is read in 4096-byte blocks, some 256 appends, and each append
    // would rescan the growing buffer if the framer restarted its search from the beginning.
    const std::size_t kPadding = 1024 * 1024;
    struct Case {
        const char* start;
        const char* filler;
        const char* end;
    };
    for (const auto& [start, filler, end] : {Case{"Content-Length: 2\n", "a\n", "{\"b\":1}\n"},
                                             Case{"{}", "}}", "\n{\"b\":1}\n"}}) {
        // The header case gives only the final line, because its block never reaches a blank line.
        // The trailing-bytes case first gives the closed {} and then, after the stray }} line is
        // dropped, the final line.
        const Lines expected = start[0] == '{' ? Lines{"{}", "{\"b\":1}"} : Lines{"{\"b\":1}"};
        std::string input = start;
        while (input.size() < kPadding) input += filler;
        input += end;
        MessageFramer framer;
        Lines messages;
        for (std::size_t at = 0; at < input.size(); at += 4096) {
            framer.append(std::string_view(input).substr(at, 4096));
            while (auto message = framer.nextMessage()) messages.push_back(*message);
        }
        EXPECT_EQ(messages, expected) << start;
    }
}

// Blanks before a message, written one byte at a time: each call must look
// only at the new byte, so the work stays in proportion to the bytes (a scan
// from the first blank on every call costs their square).
TEST(FramingTest, LeadingBlanksFedByteByByteAreLookedAtOnce) {
    // The rows at 65000 and 65536 blanks stay within kMaxHeaderBytes and give both messages. At
    // 131072 blanks the blanks and the first object form one stray line, so only the second
    // message comes.
    const struct {
        std::size_t blanks;
        const char* blank;
        Lines messages;  // past kMaxHeaderBytes of blanks the line is stray
    } rows[] = {
        {65000, " ", {"{\"id\":1}", "{\"id\":2}"}},
        {64 * 1024, " \t\r", {"{\"id\":1}", "{\"id\":2}"}},
        {128 * 1024, "\t", {"{\"id\":2}"}},
    };
    for (const auto& row : rows) {
        std::string input;
        while (input.size() < row.blanks) input += row.blank;
        // The loop overshoots when the pattern's length does not divide the count: " \t\r"
        // repeated reaches 65538 bytes before this cut brings it to 65536.
        input.resize(row.blanks);
        input += "{\"id\":1}\n{\"id\":2}\n";
        MessageFramer framer;
        Lines messages;
        for (const char c : input) {
            framer.append(std::string_view(&c, 1));
            while (auto message = framer.nextMessage()) messages.push_back(*message);
        }
        EXPECT_EQ(messages, row.messages) << row.blanks;
        // bytesExamined must stay within twice the input, so a framer that rescanned from the
        // first blank on each one-byte append would fail here.
        EXPECT_LE(framer.bytesExamined(), 2 * input.size()) << row.blanks;
    }
}

// The messages of a stream fed to a fresh framer in the given pieces; the
// bytes it looked at, when asked.
Lines messagesOf(const std::string& stream, const std::vector<std::size_t>& cuts, std::size_t limit,
                 std::uint64_t* examined = nullptr) {
    // There is no event sink, because only the messages and the examined count matter here.
    MessageFramer framer({}, limit);
    Lines messages;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        // cuts holds ascending absolute offsets. Each append takes the bytes from the previous cut
        // up to this one, and the tail after the last cut is appended below.
        framer.append(std::string_view(stream).substr(at, cut - at));
        at = cut;
        while (auto message = framer.nextMessage()) messages.push_back(*message);
    }
    framer.append(std::string_view(stream).substr(at));
    while (auto message = framer.nextMessage()) messages.push_back(*message);
    if (examined) *examined = framer.bytesExamined();
    return messages;
}

// Gives offsets 1 to size-1, so the stream is appended one byte at a time. A stream shorter than
// two bytes gives no cuts.
std::vector<std::size_t> everyByte(const std::string& stream) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
    return cuts;
}

// Prints a failing stream readably: printable ASCII other than backslash stays, and every other
// byte becomes \xHH.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

TEST(FramingTest, StreamsOnceCutDifferentlyByReads) {
    // Each gave one message read whole and none fed byte by byte: a header
    // line after U+0085 (a line break inside a header), and a Content-Length
    // line whose block holds a line that opens JSON.
    for (const std::string& stream : {std::string("\xC2\x85" "Content-Length:0\n\n"), std::string("Content-Length:1\n{\n\n{")}) {
        // The messages from reading the whole stream are the reference that a byte-by-byte read
        // must reproduce.
        const Lines whole = messagesOf(stream, {}, MessageFramer::kMaxMessageBytes);
        EXPECT_EQ(messagesOf(stream, everyByte(stream), MessageFramer::kMaxMessageBytes), whole) << escaped(stream);
    }
    // Read whole, U+0085 followed by the header still gives one empty message from
    // Content-Length:0.
    EXPECT_EQ(messagesOf("\xC2\x85" "Content-Length:0\n\n", {}, MessageFramer::kMaxMessageBytes), Lines{""});
}

// Random streams of framed messages, JSON lines and the bytes that break or
// confuse them, each read whole, byte by byte and in random pieces: the
// messages never depend on where the reads end, and the work never on how
// small the reads are.
TEST(FramingTest, MessagesDoNotDependOnHowReadsSplitTheStream) {
    // The pieces form whole frames and lines, plus fragments that break or mimic them: lone
    // brackets, quotes, escapes, a header with no blank line, a space before a colon, NEL, U+2028,
    // an invalid byte and a length past any limit.
    const std::vector<std::string> pieces = {
        "Content-Length: 2\r\n\r\n{}", "content-length:3\n\n[1]", "Content-Type: x\r\nContent-Length: 7\r\n\r\n{\"a\":1}",
        "Content-Length: 0\r\n\r\n", "Content-Length: 12\r\n\r\n", "{\"id\":1}\n", "[2]\r\n", " \t{\"b\":[1,{}]}\n",
        "{\"s\":\"}\\\"{\"}", "\n", "\r\n", "\n\n", " ", "\t", "\r", "{", "}", "[", "]", "\"", "\\", "x", "5", ":",
        "Content-Length:", "Content-Length: 1", "Content-Length : 2", "\xC2\x85", "\xE2\x80\xA8", "\xFF", "{}{}",
        "{\"a\"}", "Content-Length: 99999999999",
    };
    // A fixed seed makes every round, and any failing stream, reproducible.
    std::mt19937 random(20260101);
    for (int round = 0; round < 20000; ++round) {
        std::string stream;
        const int count = std::uniform_int_distribution<int>(1, 12)(random);
        for (int i = 0; i < count; ++i)
            stream += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        // Now and then a limit small enough for the too-large paths.
        const std::size_t limit = round % 4 == 0 ? 8 : MessageFramer::kMaxMessageBytes;
        std::vector<std::size_t> cuts;
        // Cuts at about one position in four, giving a random split between the two extremes.
        for (std::size_t i = 1; i < stream.size(); ++i)
            if (random() % 4 == 0) cuts.push_back(i);
        const Lines whole = messagesOf(stream, {}, limit);
        std::uint64_t examined = 0;
        ASSERT_EQ(messagesOf(stream, everyByte(stream), limit, &examined), whole)
            << escaped(stream) << " limit " << limit;
        // Read byte by byte, each byte is looked at a few times at most.
        ASSERT_LE(examined, 4 * stream.size()) << escaped(stream);
        ASSERT_EQ(messagesOf(stream, cuts, limit), whole) << escaped(stream) << " limit " << limit;
    }
}

// Only the first line whose key is Content-Length counts, so a bad value there gives no length
// even when a later line is valid. The value may be wrapped in Unicode spaces such as no-break and
// ideographic space, and U+2028 ends its line. "-0" reads as 0, while a non-ASCII digit or a blank
// between digits fails.
TEST(ContentLengthTest, ReadsTheFirstMatchingLine) {
    struct Case {
        const char* header;
        std::optional<std::int64_t> length;
    };
    const Case cases[] = {
        {"Content-Length: 12", 12},
        {"X: 1\nContent-Length: 7\nContent-Length: 9", 7},
        {"Content-Length: x\nContent-Length: 9", std::nullopt},
        {"Content-Length: -0", 0},
        {"Content-Length:\xC2\xA0" "8\xE3\x80\x80", 8},  // no-break and ideographic spaces
        {"Content-Length: 8\xE2\x80\xA8X: y", 8},         // line separator
        {"Content-Length: \xD9\xA3", std::nullopt},        // Arabic-Indic digit three
        {"Content-Length: 1 2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(contentLengthOfHeader(c.header), c.length) << c.header;
}

// Only space, tab, CR and LF are trimmed. Vertical tab and form feed stay, and all-blank input
// trims to empty.
TEST(ContentLengthTest, TrimsOnlyAsciiWhitespace) {
    EXPECT_EQ(trimASCIIWhitespace(" \t\r\n{}\n\r\t "), "{}");
    EXPECT_EQ(trimASCIIWhitespace("\v{}\f"), "\v{}\f");
    EXPECT_EQ(trimASCIIWhitespace("  "), "");
}

}  // namespace
}  // namespace dorvane::mcp
