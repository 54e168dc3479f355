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
constexpr std::string_view kContentLengthKey = "content-length:";

bool isASCIIWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWithContentLengthKey(std::string_view line) {
    if (line.size() < kContentLengthKey.size()) return false;
    for (std::size_t i = 0; i < kContentLengthKey.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kContentLengthKey[i]) return false;
    }
    return true;
}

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
    if (negative) return result == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
    if (result == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -result;
}

}  // namespace

std::string_view trimASCIIWhitespace(std::string_view bytes) {
    while (!bytes.empty() && isASCIIWhitespace(bytes.front())) bytes.remove_prefix(1);
    while (!bytes.empty() && isASCIIWhitespace(bytes.back())) bytes.remove_suffix(1);
    return bytes;
}

std::optional<std::int64_t> contentLengthOfHeader(std::string_view header) {
    for (std::string_view line : splitAtBlanks(header, BlankSet::lineBreaks)) {
        if (!startsWithContentLengthKey(line)) continue;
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
    if (discardBytes_ > 0) {
        const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(discardBytes_, bytes.size()));
        bytes.remove_prefix(skipped);
        discardBytes_ -= skipped;
    }
    if (discardLine_ && !bytes.empty()) {
        const auto lineFeed = bytes.find('\n');
        if (lineFeed == std::string_view::npos) return;
        bytes.remove_prefix(lineFeed + 1);
        discardLine_ = false;
    }
    buffer_.append(bytes);
}

void MessageFramer::eraseFront(std::size_t count) {
    buffer_.erase(0, count);
    noLineFeedBefore_ = 0;
    noHeaderEndBefore_ = noHeaderEndBefore_ > count ? noHeaderEndBefore_ - count : 0;
    lineScan_ = {};
}

void MessageFramer::clearBuffer() {
    buffer_.clear();
    noLineFeedBefore_ = 0;
    noHeaderEndBefore_ = 0;
    lineScan_ = {};
    pending_.reset();
}

void MessageFramer::fixWriteMode(TransportWriteMode mode) {
    if (writeMode_ != TransportWriteMode::unknown) return;
    writeMode_ = mode;
    emit(mode == TransportWriteMode::contentLengthFramed ? "transport_mode=content_length_framed"
                                                         : "transport_mode=line_delimited_json");
}

std::optional<std::string> MessageFramer::nextMessage() {
    for (;;) {
        if (pending_) {
            if (buffer_.size() - pending_->start < pending_->length) return std::nullopt;
            return takeBody();
        }

        const std::size_t lineFeed = buffer_.find('\n', noLineFeedBefore_);
        if (lineFeed == std::string::npos) {
            noLineFeedBefore_ = buffer_.size();
            if (auto whole = takeWholeBuffer()) return whole;
            break;
        }

        // Blank lines are passed over; they never make an empty header.
        const std::string_view line = trimASCIIWhitespace(std::string_view(buffer_).substr(0, lineFeed));
        if (line.empty()) {
            eraseFront(lineFeed + 1);
            continue;
        }

        const std::size_t crlf = buffer_.find("\r\n\r\n", noHeaderEndBefore_);
        const std::size_t lflf = buffer_.find("\n\n", noHeaderEndBefore_);
        noHeaderEndBefore_ = std::min({crlf, lflf, buffer_.size() >= 3 ? buffer_.size() - 3 : 0});
        if ((crlf != std::string::npos || lflf != std::string::npos) && !firstLineIsJson(lineFeed)) {
            const bool crlfFirst = crlf != std::string::npos && (lflf == std::string::npos || crlf < lflf);
            if (takeHeader(crlfFirst ? crlf : lflf, crlfFirst ? 4 : 2) == Step::stop) return std::nullopt;
            continue;
        }

        if (buffer_.size() <= kMaxHeaderBytes && holdsHeaderInProgress(line, lineFeed)) break;
        if (parseJsonMessage(line)) {
            std::string message(line);
            eraseFront(lineFeed + 1);
            didLogUnframedPreview_ = false;
            emit("message_received_unframed bytes=" + std::to_string(message.size()));
            fixWriteMode(TransportWriteMode::lineDelimitedJSON);
            return message;
        }
        emit("unframed_line_not_json bytes=" + std::to_string(line.size()) +
             " preview=" + bytesPreview(line, kLinePreviewBytes));
        eraseFront(lineFeed + 1);
    }

    if (!pending_ && buffer_.size() > maxMessageBytes_) {
        emit("message_too_large buffered=" + std::to_string(buffer_.size()) +
             " limit=" + std::to_string(maxMessageBytes_));
        clearBuffer();
        discardLine_ = true;
        return std::nullopt;
    }
    if (!buffer_.empty() && !didLogUnframedPreview_) {
        emit("unframed_buffer bytes=" + std::to_string(buffer_.size()) +
             " preview=" + bytesPreview(buffer_, kBufferPreviewBytes));
        didLogUnframedPreview_ = true;
    }
    return std::nullopt;
}

MessageFramer::Step MessageFramer::takeHeader(std::size_t headerEnd, std::size_t separatorLength) {
    const std::string_view header = std::string_view(buffer_).substr(0, headerEnd);
    if (!isValidUtf8(header)) {
        emit("header_decode_failed bytes=" + std::to_string(header.size()) +
             " dropping_buffer=" + std::to_string(buffer_.size()));
        clearBuffer();
        return Step::stop;
    }
    const auto length = contentLengthOfHeader(header);
    if (!length) {
        emit("missing_content_length header=" + logPreview(header) +
             " dropping_buffer=" + std::to_string(buffer_.size()));
        clearBuffer();
        return Step::stop;
    }
    const std::size_t bodyStart = headerEnd + separatorLength;
    const auto bodyLength = static_cast<std::uint64_t>(*length);
    if (bodyLength > maxMessageBytes_) {
        emit("message_too_large content_length=" + std::to_string(bodyLength) +
             " limit=" + std::to_string(maxMessageBytes_));
        const std::size_t available = buffer_.size() - bodyStart;
        if (available >= bodyLength) {
            eraseFront(bodyStart + static_cast<std::size_t>(bodyLength));
        } else {
            discardBytes_ = bodyLength - available;
            clearBuffer();
        }
        return Step::again;
    }
    pending_ = PendingBody{bodyStart, static_cast<std::size_t>(bodyLength)};
    return Step::again;
}

std::string MessageFramer::takeBody() {
    const PendingBody body = *pending_;
    std::string message = buffer_.substr(body.start, body.length);
    didLogUnframedPreview_ = false;
    fixWriteMode(TransportWriteMode::contentLengthFramed);
    emit("message_received content_length=" + std::to_string(body.length) +
         " buffered=" + std::to_string(buffer_.size()));
    eraseFront(body.start + body.length);
    pending_.reset();
    return message;
}

// The whole buffer, which holds no LF, when it is one JSON message. It is
// parsed only when its brackets close at its end, which the scan below tracks
// as bytes arrive.
std::optional<std::string> MessageFramer::takeWholeBuffer() {
    LineScan& scan = lineScan_;
    for (; scan.position < buffer_.size(); ++scan.position) {
        const char c = buffer_[scan.position];
        if (scan.inString) {
            if (scan.escaped) scan.escaped = false;
            else if (c == '\\') scan.escaped = true;
            else if (c == '"') scan.inString = false;
        } else if (scan.depth == 0 && (scan.closed || (c != '[' && c != '{')) && !isASCIIWhitespace(c)) {
            scan.hopeless = true;  // a byte outside the one top-level object or array
        } else if (c == '"') {
            scan.inString = true;
        } else if (c == '[' || c == '{') {
            ++scan.depth;
        } else if ((c == ']' || c == '}') && scan.depth > 0) {
            if (--scan.depth == 0) scan.closed = true;
        }
    }
    if (scan.hopeless || !scan.closed || scan.depth != 0) return std::nullopt;
    const std::string_view trimmed = trimASCIIWhitespace(buffer_);
    if (!parseJsonMessage(trimmed)) {
        scan.hopeless = true;  // bytes still to come could only trail the value
        return std::nullopt;
    }
    std::string message(trimmed);
    clearBuffer();
    didLogUnframedPreview_ = false;
    emit("message_received_unframed_whole bytes=" + std::to_string(message.size()));
    fixWriteMode(TransportWriteMode::lineDelimitedJSON);
    return message;
}

bool MessageFramer::firstLineIsJson(std::size_t lineFeed) const {
    const std::string_view line = trimASCIIWhitespace(std::string_view(buffer_).substr(0, lineFeed));
    return !line.empty() && (line.front() == '{' || line.front() == '[') && parseJsonMessage(line).has_value();
}

// A Content-Length line whose header block has not ended yet: it waits for the
// rest of the header, unless a later line looks like a JSON message, which
// shows the sender is not writing a header.
bool MessageFramer::holdsHeaderInProgress(std::string_view firstLine, std::size_t lineFeed) const {
    if (!startsWithContentLengthKey(firstLine)) return false;
    std::string_view rest = std::string_view(buffer_).substr(lineFeed + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimASCIIWhitespace(rest.substr(0, end));
        if (!line.empty() && (line.front() == '{' || line.front() == '[')) return false;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return true;
}

}  // namespace dorvane::mcp
