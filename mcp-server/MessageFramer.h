#pragma once
// Cuts the byte stream of standard input into messages. Two framings are
// recognised message by message: a header block with a Content-Length line,
// ended by CR LF CR LF or LF LF, followed by exactly that many body bytes; or
// JSON objects and arrays written one per line. The framing of the first
// message taken fixes the framing of every reply (writeMode()).
//
// The messages cut from a stream never depend on how reads split it: every
// decision waits until the bytes that settle it have arrived, and then looks
// at those bytes only, never at how much else happens to be buffered. At the
// start of a message (blank lines are passed over):
// - when the first byte other than space, tab and CR is "{" or "[", a JSON
//   object or array follows: it is one message as soon as its last bracket
//   arrives (so one sent without a line feed is answered at once, and two
//   side by side are two messages), and the next message starts right after
//   it; one that does not parse, or a line feed inside one, makes the rest of
//   its line a stray line, dropped;
// - anything else starts a header block, which ends at the first CR LF CR LF
//   or LF LF. It is no header, and its first line is a stray line, when a
//   later line of the block opens with "{" or "[" (the sender writes JSON
//   lines, not a header) or when the block does not end within
//   kMaxHeaderBytes. A header without a usable Content-Length is dropped with
//   its blank line; what follows is read afresh.
// A message larger than the limit is dropped with a debug-log line (a framed
// body is skipped as it arrives, a JSON line up to its line feed). Waiting
// for a long body, line or header, or for the end of a run of blanks, costs
// no rescan of what is buffered.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "DebugLog.h"

namespace dorvane::mcp {

enum class TransportWriteMode { unknown, contentLengthFramed, lineDelimitedJSON };

class MessageFramer {
public:
    // One message, framed or not, may hold at most this many bytes.
    static constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;
    // A header block must end within this many bytes of its start; beyond
    // that its first line is a stray line.
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

    explicit MessageFramer(EventSink log = {}, std::size_t maxMessageBytes = kMaxMessageBytes);

    // Adds bytes read from standard input.
    void append(std::string_view bytes);
    // The next complete message, removed from the buffer; none when more input
    // is needed.
    std::optional<std::string> nextMessage();

    TransportWriteMode writeMode() const { return writeMode_; }
    std::size_t bufferedBytes() const { return buffer_.size() - start_; }
    // Bytes looked at while deciding what the buffered bytes are, counted
    // once per look: the measure of the framer's work that tests bound.
    std::uint64_t bytesExamined() const { return bytesExamined_; }

private:
    static constexpr std::size_t npos = std::string::npos;

    // What the bytes at start_ turned out to be, as far as they have arrived.
    // Positions are offsets into buffer_.
    enum class Kind { undecided, value, headerCandidate, strayLine };
    struct ValueScan {  // a JSON object or array being read
        std::size_t begin = 0;     // its first bracket
        std::size_t position = 0;  // bytes before this are read
        std::size_t depth = 0;
        bool inString = false;
        bool escaped = false;
    };
    struct HeaderScan {  // the lines after a header candidate's first line
        std::size_t origin = 0;          // a header end must start here or later
        std::size_t position = 0;        // bytes before this are examined
        std::size_t firstLineEnd = npos;  // the candidate's own line feed
        bool atLineStart = false;        // before the first byte of a later line that is not blank
        std::size_t jsonLine = npos;     // a later line opening with { or [
        std::size_t headerEnd = npos;    // the first CR LF CR LF or LF LF
        std::size_t separatorLength = 0;
    };
    enum class Step { again, needMore, message };

    Step examine(std::optional<std::string>& message);
    Step readValue(std::optional<std::string>& message);
    Step readHeaderCandidate();
    Step takeHeader(std::size_t headerEnd, std::size_t separatorLength);
    Step dropStrayLine();
    std::string takeBody();
    void consume(std::size_t end);
    void discardRestOfLine();
    void fixWriteMode(TransportWriteMode mode);
    void compact();
    void emit(const std::string& event) const;

    EventSink log_;
    std::size_t maxMessageBytes_;
    std::string buffer_;
    std::size_t start_ = 0;  // buffer_ before this is taken
    bool didLogUnframedPreview_ = false;
    TransportWriteMode writeMode_ = TransportWriteMode::unknown;

    struct PendingBody {
        std::size_t start;
        std::size_t length;
    };
    std::optional<PendingBody> pending_;  // a header read, its body not complete yet
    Kind kind_ = Kind::undecided;
    std::size_t lineStart_ = 0;  // of a stray line or value: where its line (or its rest) begins
    std::size_t strayScan_ = 0;  // a stray line holds no line feed before this
    std::size_t blankScan_ = 0;  // undecided: the bytes from start_ up to this are line blanks
    ValueScan value_;
    HeaderScan header_;
    bool headerScanValid_ = false;    // header_ still describes the bytes from start_ on
    std::uint64_t discardBytes_ = 0;  // of an oversized framed body, still to come
    bool discardLine_ = false;        // skip input up to and including the next LF
    std::uint64_t bytesExamined_ = 0;
};

// The bytes without leading and trailing space, tab, CR and LF.
std::string_view trimASCIIWhitespace(std::string_view bytes);
// The value of the first line of a header block whose lower-cased form begins
// with "content-length:"; none when there is no such line or its value is not
// a non-negative decimal 64-bit integer (optional sign, digits only, blanks
// around it allowed).
std::optional<std::int64_t> contentLengthOfHeader(std::string_view header);

}  // namespace dorvane::mcp
