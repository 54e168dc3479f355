#pragma once
// Cuts the byte stream of standard input into messages. Two framings are
// recognised message by message: a header block with a Content-Length line,
// ended by CR LF CR LF or LF LF, followed by exactly that many body bytes; or
// one JSON object or array per line. The framing of the first message taken
// fixes the framing of every reply (writeMode()).
//
// Beyond the plain rules: a message larger than the limit is dropped with a
// debug-log line (a framed body is skipped as it arrives, an unterminated line
// up to its line feed); a Content-Length line that arrives before its blank
// line is kept until the header is complete instead of being read as a stray
// line; after a dropped or blank line the rest of the buffer is examined at
// once; a JSON line followed by an empty line is not mistaken for a header,
// nor are blank lines ahead of a header taken for an empty one.
// Waiting for a long body, line or header costs no rescan of what is
// buffered; a header block held beyond kMaxHeaderBytes is no header.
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
    // A Content-Length line waits for the end of its header block only while
    // this many bytes are buffered; beyond that it is a stray line.
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

    explicit MessageFramer(EventSink log = {}, std::size_t maxMessageBytes = kMaxMessageBytes);

    // Adds bytes read from standard input.
    void append(std::string_view bytes);
    // The next complete message, removed from the buffer; none when more input
    // is needed.
    std::optional<std::string> nextMessage();

    TransportWriteMode writeMode() const { return writeMode_; }
    std::size_t bufferedBytes() const { return buffer_.size(); }

private:
    struct PendingBody {
        std::size_t start;
        std::size_t length;
    };
    // Where an incremental scan of an unterminated line has got to.
    struct LineScan {
        std::size_t position = 0;
        std::size_t depth = 0;
        bool inString = false;
        bool escaped = false;
        bool closed = false;     // the first top-level value has ended
        bool hopeless = false;   // no byte still to come can make the buffer one message
    };
    enum class Step { again, stop };

    Step takeHeader(std::size_t headerEnd, std::size_t separatorLength);
    std::string takeBody();
    std::optional<std::string> takeWholeBuffer();
    bool firstLineIsJson(std::size_t lineFeed) const;
    bool holdsHeaderInProgress(std::string_view firstLine, std::size_t lineFeed) const;
    void fixWriteMode(TransportWriteMode mode);
    void eraseFront(std::size_t count);
    void clearBuffer();
    void emit(const std::string& event) const;

    EventSink log_;
    std::size_t maxMessageBytes_;
    std::string buffer_;
    bool didLogUnframedPreview_ = false;
    TransportWriteMode writeMode_ = TransportWriteMode::unknown;
    std::optional<PendingBody> pending_;  // a header read, its body not complete yet
    std::size_t noLineFeedBefore_ = 0;    // buffer_ holds no LF before this offset
    std::size_t noHeaderEndBefore_ = 0;   // no CR LF CR LF or LF LF starts before this offset
    LineScan lineScan_;
    std::uint64_t discardBytes_ = 0;  // of an oversized framed body, still to come
    bool discardLine_ = false;        // skip input up to and including the next LF
};

// The bytes without leading and trailing space, tab, CR and LF.
std::string_view trimASCIIWhitespace(std::string_view bytes);
// The value of the first line of a header block whose lower-cased form begins
// with "content-length:"; none when there is no such line or its value is not
// a non-negative decimal 64-bit integer (optional sign, digits only, blanks
// around it allowed).
std::optional<std::int64_t> contentLengthOfHeader(std::string_view header);

}  // namespace dorvane::mcp
