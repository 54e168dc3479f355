/*
 * Cuts the input stream into messages, taking both Content-Length framed bodies and JSON values
 * written one per line, and logs what it drops. append adds bytes, after skipping what an
 * oversized body or discarded line still owes. nextMessage loops over examine, which sorts the
 * bytes at start_ by kind_: a JSON value scanned bracket by bracket, a header candidate scanned
 * for its blank line, or a stray line to drop. Scan progress lives in offsets into buffer_, so
 * input split across reads is scanned once, and compact shifts every offset when it drops taken
 * bytes. A complete header sets pending_, and the first message taken fixes the write mode of the
 * replies.
 */
#include "MessageFramer.h"

#include <algorithm>
#include <limits>

#include "JsonMessage.h"
#include "TextUtf8.h"
#include "UnicodeBlanks.h"

namespace dorvane::mcp {

namespace {

// Preview sizes of the "unframed_buffer" and "unframed_line_not_json" events.
constexpr std::size_t kBufferPreviewBytes = 300;
constexpr std::size_t kLinePreviewBytes = 240;
// Compared after folding ASCII capitals, so "Content-Length:" and "CONTENT-LENGTH:" both match; no
// blank may come before the colon.
constexpr std::string_view kContentLengthKey = "content-length:";

bool isASCIIWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The bytes that leave a line blank: white space but the line feed.
bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool opensJson(char c) { return c == '{' || c == '['; }

bool startsWithContentLengthKey(std::string_view line) {
    if (line.size() < kContentLengthKey.size()) return false;
    for (std::size_t i = 0; i < kContentLengthKey.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kContentLengthKey[i]) return false;
    }
    return true;
}

// Takes an optional sign and decimal digits only. Empty text, a bare sign, any other byte or an
// overflow give no length.
std::optional<std::int64_t> parseLength(std::string_view value) {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return std::nullopt;
    std::int64_t result = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Accumulate negatively so that the most negative value fits too.
        if (result < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        result = result * 10 - digit;
    }
    // Only a zero may carry a minus sign: "-0" gives 0, "-5" gives no length.
    if (negative) return result == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
    // The minimum value fits the negative sum but has no positive counterpart, so 2^63 is refused.
    if (result == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    // Example: "42" builds up as 0, -4, -42 and is returned as 42.
    return -result;
}

}  // namespace

std::string_view trimASCIIWhitespace(std::string_view bytes) {
    while (!bytes.empty() && isASCIIWhitespace(bytes.front())) bytes.remove_prefix(1);
    while (!bytes.empty() && isASCIIWhitespace(bytes.back())) bytes.remove_suffix(1);
    return bytes;
}

std::optional<std::int64_t> contentLengthOfHeader(std::string_view header) {
    // Only the first line starting with the key counts; if its value is bad, there is no length
    // even when a later line has a good one.
    for (std::string_view line : splitAtBlanks(header, BlankSet::lineBreaks)) {
        if (!startsWithContentLengthKey(line)) continue;
        // Blanks after the colon are trimmed, so "Content-Length:  12 " gives 12.
        return parseLength(trimBlanks(line.substr(kContentLengthKey.size()), BlankSet::spacesAndTabs));
    }
    return std::nullopt;
}

MessageFramer::MessageFramer(EventSink log, std::size_t maxMessageBytes)
    : log_(std::move(log)), maxMessageBytes_(maxMessageBytes) {}

void MessageFramer::emit(const std::string& event) const {
    if (log_) log_(event);
}

void MessageFramer::append(std::string_view bytes) {
    // Bytes still owed by an oversized body are cut from the front of each chunk: 100 owed and 60
    // arriving leaves 40 owed and nothing appended.
    if (discardBytes_ > 0) {
        const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(discardBytes_, bytes.size()));
        bytes.remove_prefix(skipped);
        discardBytes_ -= skipped;
    }
    // After a discarded line, everything through the next line feed goes; a chunk without one is
    // dropped whole.
    if (discardLine_ && !bytes.empty()) {
        const auto lineFeed = bytes.find('\n');
        if (lineFeed == std::string_view::npos) return;
        bytes.remove_prefix(lineFeed + 1);
        discardLine_ = false;
    }
    // compact shifts every stored offset, so the scan state stays valid across the append.
    compact();
    buffer_.append(bytes);
}

// Taken bytes leave the front of the buffer once they are at least as many
// as those still held, so each byte is moved a bounded number of times.
void MessageFramer::compact() {
    // Example: with 1000 bytes and start_ 600, 600 bytes are erased (600 >= 400); with start_ 300
    // nothing moves.
    if (start_ == 0 || start_ < buffer_.size() - start_) return;
    const std::size_t n = start_;
    buffer_.erase(0, n);
    start_ = 0;
    const auto shift = [n](std::size_t& offset) {
        // Offsets before the cut clamp to 0; npos stays npos.
        if (offset != npos) offset = offset >= n ? offset - n : 0;
    };
    if (pending_) shift(pending_->start);
    shift(lineStart_);
    shift(strayScan_);
    shift(blankScan_);
    shift(value_.begin);
    shift(value_.position);
    for (std::size_t* offset : {&header_.origin, &header_.position, &header_.firstLineEnd, &header_.jsonLine,
                                &header_.headerEnd})
        shift(*offset);
}

void MessageFramer::consume(std::size_t end) {
    start_ = end;
    // blankScan_ moves too, so the next blank skip starts at the new start.
    blankScan_ = end;
}

// The current line has no line feed yet: all of it goes, and so does what
// arrives up to its line feed.
void MessageFramer::discardRestOfLine() {
    consume(buffer_.size());
    discardLine_ = true;
    kind_ = Kind::undecided;
    headerScanValid_ = false;
}

void MessageFramer::fixWriteMode(TransportWriteMode mode) {
    // Only the first call has an effect; later messages in the other framing are still taken, but
    // replies keep the first mode.
    if (writeMode_ != TransportWriteMode::unknown) return;
    writeMode_ = mode;
    emit(mode == TransportWriteMode::contentLengthFramed ? "transport_mode=content_length_framed"
                                                         : "transport_mode=line_delimited_json");
}

std::optional<std::string> MessageFramer::nextMessage() {
    for (;;) {
        if (pending_) {
            // A pending body waits until all its bytes are buffered and is then taken, whatever it
            // contains.
            if (buffer_.size() - pending_->start < pending_->length) return std::nullopt;
            return takeBody();
        }
        std::optional<std::string> message;
        const Step step = examine(message);
        if (step == Step::message) return message;
        if (step == Step::needMore) break;
    }
    // The unframed preview is logged once until a message is taken, so a stalled buffer does not
    // log on every read.
    if (bufferedBytes() > 0 && !didLogUnframedPreview_) {
        emit("unframed_buffer bytes=" + std::to_string(bufferedBytes()) +
             " preview=" + bytesPreview(std::string_view(buffer_).substr(start_), kBufferPreviewBytes));
        didLogUnframedPreview_ = true;
    }
    return std::nullopt;
}

// Decides what the bytes at start_ are, as far as they allow.
MessageFramer::Step MessageFramer::examine(std::optional<std::string>& message) {
    switch (kind_) {
        case Kind::value:
            return readValue(message);
        case Kind::headerCandidate:
            return readHeaderCandidate();
        case Kind::strayLine:
            return dropStrayLine();
        case Kind::undecided:
            break;
    }
    // Blanks seen by an earlier call are not looked at again.
    std::size_t first = std::max(start_, blankScan_);
    for (; first < buffer_.size() && isLineBlank(buffer_[first]); ++first) ++bytesExamined_;
    if (first < buffer_.size()) ++bytesExamined_;
    blankScan_ = first;
    lineStart_ = start_;
    if (first == buffer_.size()) {
        // Up to kMaxHeaderBytes of blanks may still lead to a header or value, so more input is
        // awaited.
        if (first - start_ <= kMaxHeaderBytes) return Step::needMore;
        kind_ = Kind::strayLine;  // endless blanks: no header, no JSON can follow on this line
        strayScan_ = first;
        return dropStrayLine();
    }
    const char c = buffer_[first];
    if (c == '\n') {  // a blank line, or blanks after a message
        consume(first + 1);
        return Step::again;
    }
    if (opensJson(c)) {
        kind_ = Kind::value;
        value_ = ValueScan{first, first};
        return readValue(message);
    }
    kind_ = Kind::headerCandidate;
    // What the lines after an earlier candidate showed holds for this one too,
    // as long as it lies ahead (the earlier candidate was a stray line).
    const bool reusable = headerScanValid_ && header_.position > start_ &&
                          (header_.jsonLine == npos || header_.jsonLine >= start_) &&
                          (header_.headerEnd == npos || header_.headerEnd >= start_);
    // Only the first line's end and the examined count are worked out again; the scan resumes at
    // header_.position.
    if (reusable) {
        header_.origin = start_;
        const std::string_view seen = std::string_view(buffer_).substr(start_, header_.position - start_);
        const std::size_t lineFeed = seen.find('\n');
        header_.firstLineEnd = lineFeed == npos ? npos : start_ + lineFeed;
        bytesExamined_ += lineFeed == npos ? seen.size() : lineFeed + 1;
        // No line feed in what was seen means the scan is still inside the first line.
        if (header_.firstLineEnd == npos) header_.atLineStart = false;
    } else {
        // A fresh scan starts at start_ with no line end found yet.
        header_ = HeaderScan{start_, start_};
        headerScanValid_ = true;
    }
    return readHeaderCandidate();
}

// A JSON object or array from value_.begin: a message once its last bracket
// arrives and it parses; else the rest of its line is a stray line.
MessageFramer::Step MessageFramer::readValue(std::optional<std::string>& message) {
    ValueScan& v = value_;
    std::size_t end = npos;
    bool lineFeed = false;
    // A line feed before the value closes makes the line stray: a value without a header must sit
    // on one line.
    for (; v.position < buffer_.size(); ++v.position) {
        ++bytesExamined_;
        const char c = buffer_[v.position];
        if (c == '\n') {
            lineFeed = true;
            break;
        }
        if (v.inString) {
            if (v.escaped) v.escaped = false;
            else if (c == '\\') v.escaped = true;
            else if (c == '"') v.inString = false;
        } else if (c == '"') {
            v.inString = true;
        } else if (opensJson(c)) {
            ++v.depth;
        } else if ((c == '}' || c == ']') && --v.depth == 0) {
            end = v.position + 1;
            break;
        }
    }
    if (lineFeed) {
        kind_ = Kind::strayLine;
        strayScan_ = v.position;
        return dropStrayLine();
    }
    // While the value is still open, its size is the bytes scanned so far, so an oversized value
    // is refused before its end arrives.
    const std::size_t length = (end == npos ? v.position : end) - v.begin;
    if (length > maxMessageBytes_) {
        emit("message_too_large buffered=" + std::to_string(length) + " limit=" + std::to_string(maxMessageBytes_));
        const std::size_t lineEnd = buffer_.find('\n', v.position);
        // The value goes with the rest of its line; if that line feed has not come yet, what
        // arrives up to it is dropped too.
        if (lineEnd == npos) {
            discardRestOfLine();
        } else {
            consume(lineEnd + 1);
            kind_ = Kind::undecided;
        }
        return Step::again;
    }
    if (end == npos) return Step::needMore;
    const std::string_view bytes = std::string_view(buffer_).substr(v.begin, length);
    // Balanced but not JSON, such as {a}: the whole line is dropped as stray once its line feed
    // arrives.
    if (!parseJsonMessage(bytes)) {
        kind_ = Kind::strayLine;
        strayScan_ = end;
        return dropStrayLine();
    }
    message = std::string(bytes);
    // The blanks and the line feed after a value go with it.
    std::size_t next = end;
    while (next < buffer_.size() && isLineBlank(buffer_[next])) ++next;
    const bool lineEnds = next < buffer_.size() && buffer_[next] == '\n';
    // When other bytes follow on the same line, only the value is consumed and they are examined
    // afresh, so two values on one line are both taken.
    consume(lineEnds ? next + 1 : end);
    kind_ = Kind::undecided;
    headerScanValid_ = false;
    didLogUnframedPreview_ = false;
    // The _whole form means only blanks followed the value, up to the end of the buffer.
    emit(std::string(next == buffer_.size() ? "message_received_unframed_whole bytes="
                                            : "message_received_unframed bytes=") +
         std::to_string(length));
    fixWriteMode(TransportWriteMode::lineDelimitedJSON);
    return Step::message;
}

// A line that opens no JSON starts a header block unless a later line of the
// block opens JSON first, or the block does not end within kMaxHeaderBytes.
MessageFramer::Step MessageFramer::readHeaderCandidate() {
    HeaderScan& h = header_;
    // Stops at the first header end or at a line that opens JSON; position persists, so bytes are
    // not scanned again on the next call.
    for (; h.position < buffer_.size() && h.jsonLine == npos && h.headerEnd == npos; ++h.position) {
        const std::size_t i = h.position;
        ++bytesExamined_;
        const char c = buffer_[i];
        if (c == '\n') {
            // LF LF or CRLF CRLF ends the header, and headerEnd marks where the separator starts:
            // in "Content-Length: 2\r\n\r\n" it is the first \r.
            if (i >= h.origin + 1 && buffer_[i - 1] == '\n') {
                h.headerEnd = i - 1;
                h.separatorLength = 2;
            } else if (i >= h.origin + 3 && buffer_.compare(i - 3, 4, "\r\n\r\n") == 0) {
                h.headerEnd = i - 3;
                h.separatorLength = 4;
            } else if (h.firstLineEnd == npos) {
                h.firstLineEnd = i;
            }
            h.atLineStart = true;
        } else if (h.atLineStart && !isLineBlank(c)) {
            h.atLineStart = false;
            if (opensJson(c)) h.jsonLine = i;
        }
    }
    // Stray when a later line opens JSON or the header reaches kMaxHeaderBytes; with no end yet, 4
    // more bytes are allowed, the length of the longest separator.
    const bool stray = h.jsonLine != npos || (h.headerEnd != npos && h.headerEnd - start_ >= kMaxHeaderBytes) ||
                       (h.headerEnd == npos && h.position - start_ >= kMaxHeaderBytes + 4);
    if (stray) {
        kind_ = Kind::strayLine;
        // Only the candidate's first line is dropped; headerScanValid_ stays set, so the next
        // candidate can reuse this scan.
        strayScan_ = start_;
        return dropStrayLine();
    }
    if (h.headerEnd == npos) return Step::needMore;
    return takeHeader(h.headerEnd, h.separatorLength);
}

// Drops the line from lineStart_ through its line feed once that arrives.
MessageFramer::Step MessageFramer::dropStrayLine() {
    // The search resumes at strayScan_, so bytes already searched are not searched again.
    const std::size_t lineFeed = buffer_.find('\n', strayScan_);
    bytesExamined_ += (lineFeed == npos ? buffer_.size() : lineFeed + 1) - strayScan_;
    if (lineFeed == npos) {
        strayScan_ = buffer_.size();
        // A line with no line feed is kept while within kMaxHeaderBytes; beyond that it is logged
        // and dropped, along with whatever arrives up to its line feed.
        if (buffer_.size() - lineStart_ <= kMaxHeaderBytes) return Step::needMore;
        const std::string_view line = std::string_view(buffer_).substr(lineStart_);
        emit("unframed_line_not_json bytes=" + std::to_string(line.size()) +
             " preview=" + bytesPreview(line, kLinePreviewBytes));
        discardRestOfLine();
        return Step::again;
    }
    const std::string_view line =
        trimASCIIWhitespace(std::string_view(buffer_).substr(lineStart_, lineFeed - lineStart_));
    // Lines of only white space are dropped without a log entry.
    if (!line.empty())
        emit("unframed_line_not_json bytes=" + std::to_string(line.size()) +
             " preview=" + bytesPreview(line, kLinePreviewBytes));
    consume(lineFeed + 1);
    kind_ = Kind::undecided;
    return Step::again;
}

// A header that fails is dropped with its blank line; the bytes after it are
// read afresh.
MessageFramer::Step MessageFramer::takeHeader(std::size_t headerEnd, std::size_t separatorLength) {
    const std::string_view header = std::string_view(buffer_).substr(start_, headerEnd - start_);
    // The header text excludes the separator; the body starts right after it.
    const std::size_t bodyStart = headerEnd + separatorLength;
    const std::string dropping = " dropping_buffer=" + std::to_string(bodyStart - start_);
    kind_ = Kind::undecided;
    headerScanValid_ = false;
    // An invalid header is dropped with its separator, and the bytes after it are read as a new
    // start.
    if (!isValidUtf8(header)) {
        emit("header_decode_failed bytes=" + std::to_string(header.size()) + dropping);
        consume(bodyStart);
        return Step::again;
    }
    const auto length = contentLengthOfHeader(header);
    if (!length) {
        emit("missing_content_length header=" + logPreview(header) + dropping);
        consume(bodyStart);
        return Step::again;
    }
    // The cast cannot wrap: parseLength gives only values of 0 or more.
    const auto bodyLength = static_cast<std::uint64_t>(*length);
    if (bodyLength > maxMessageBytes_) {
        emit("message_too_large content_length=" + std::to_string(bodyLength) +
             " limit=" + std::to_string(maxMessageBytes_));
        const std::size_t available = buffer_.size() - bodyStart;
        // An oversized body is skipped without buffering it: the bytes present are consumed, and
        // the rest is left to append through discardBytes_. A length of 5000 with 1000 bytes after
        // the header leaves 4000 to skip.
        if (available >= bodyLength) {
            consume(bodyStart + static_cast<std::size_t>(bodyLength));
        } else {
            discardBytes_ = bodyLength - available;
            consume(buffer_.size());
        }
        return Step::again;
    }
    // The body is not taken here; nextMessage takes it once all its bytes are in.
    pending_ = PendingBody{bodyStart, static_cast<std::size_t>(bodyLength)};
    return Step::again;
}

std::string MessageFramer::takeBody() {
    const PendingBody body = *pending_;
    // The body bytes go out unchecked; the dispatcher parses them.
    std::string message = buffer_.substr(body.start, body.length);
    didLogUnframedPreview_ = false;
    fixWriteMode(TransportWriteMode::contentLengthFramed);
    emit("message_received content_length=" + std::to_string(body.length) +
         " buffered=" + std::to_string(bufferedBytes()));
    consume(body.start + body.length);
    pending_.reset();
    return message;
}

}  // namespace dorvane::mcp
