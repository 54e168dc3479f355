/*
 * Writes candidate FileRecords as one compact JSON object per line to a spool file of its own in a
 * private folder, and reads such files back. create prepares the folder and file; append writes a
 * full record at once, while appendPending batches lines in pending_ until kBatchBytes and leaves
 * the rest for flush. Both serialise through LineFields and appendLine, which mirror the JSON
 * writer byte for byte. Reading splits lines with readLines and decodes each with decodeRecord:
 * readPlainLine takes the writer's exact shape directly, anything else goes through the JSON
 * parser, and restoreNameBytes then puts back non-UTF-8 name bytes. loadCandidateSpoolFiles tries
 * a compact list first and falls back to full records.
 */
#include "CandidateSpoolWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "LongPath.h"
#include "TextUtf8.h"
#include "Uuid.h"

namespace dorvane {

namespace {

// Reads come in chunks of this size: the reader holds one chunk and one
// unfinished line besides the decoded list, never the whole file.
constexpr std::size_t kReadChunkBytes = 65536;
// Room reserved in the decoded list before the first record.
constexpr std::size_t kInitialRecordCapacity = 4096;
// A spool of some ten million candidates; a larger file is no spool of ours.
constexpr std::uint64_t kMaxSpoolBytes = std::uint64_t{4} << 30;

// The message is the system's text for the errno value, prefixed by the path, e.g. "/x: Permission
// denied".
std::string describe(const std::string& path, int error) {
    return path + ": " + std::system_category().message(error);
}

// Closes a descriptor on every path out of a scope.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
};

// mkdir -p with mode 0700 for every folder it creates. False, with errno
// set, when one cannot be created.
bool makeFolders(const std::string& folder) {
    // The search starts at index 1 so the root slash makes no empty prefix; "/tmp/a/b" tries
    // "/tmp", "/tmp/a", then the whole string. An existing folder (EEXIST) is accepted and keeps
    // its mode.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// A file name that is not UTF-8 is written with its invalid bytes replaced in
// relativePath and fileTypeHint; the url keeps the exact bytes. Both are parts
// of the url's path, so the exact forms are taken back from it whenever they
// agree with what was written.
void restoreNameBytes(FileRecord& record) {
    // A valid UTF-8 path came through unchanged, so there is nothing to restore.
    const std::string& path = record.url.path();
    if (isValidUtf8(path)) return;
    // relativePath is the path's last (slashes + 1) components.
    const auto slashes = static_cast<std::size_t>(std::count(record.relativePath.begin(), record.relativePath.end(), '/'));
    // Walks back one slash per component; for relativePath "d/n" (one slash) and path "/s/d/n" the
    // second rfind lands on the slash before "d", giving "d/n". A path with too few components
    // ends at npos and leaves relativePath alone.
    std::size_t start = path.size();
    for (std::size_t k = 0; k <= slashes && start != std::string::npos; ++k)
        start = start == 0 ? std::string::npos : path.rfind('/', start - 1);
    if (start != std::string::npos) {
        std::string exact = path.substr(start + 1);
        // The exact bytes replace the written text only when they would have been written as it,
        // so a relativePath that is not the path's tail is kept.
        if (sanitizedUtf8(exact) == record.relativePath) record.relativePath = std::move(exact);
    }
    if (record.fileTypeHint) {
        // The hint is derived again from the exact last component and kept only if its sanitised
        // form is what was read.
        std::optional<std::string> exact = fileTypeHintForName(record.url.lastPathComponent());
        if (exact && sanitizedUtf8(*exact) == *record.fileTypeHint) record.fileTypeHint = std::move(exact);
    }
}

// One record's line: the fields as they are written, each optional one left
// out when absent. The keys come in byte order, as a JSON object's do.
struct LineFields {
    // Fields are declared in the key order appendLine writes them; url sorts between sourceID and
    // volumeIdentifier.
    std::optional<std::int64_t> changeTime;
    std::optional<std::uint64_t> device;
    std::optional<std::string_view> fileTypeHint;
    std::optional<std::string> fullHash;  // Base64
    // Must point at a live Uuid: appendLine dereferences it unconditionally, as it does sourceID.
    const Uuid* id = nullptr;
    std::optional<std::uint64_t> inode;
    std::optional<std::uint64_t> linkCount;
    double modDate = 0;
    std::optional<std::string> partialHash;  // Base64
    std::optional<std::string_view> readError;
    // The views borrow the caller's strings, which must outlive the appendLine call.
    std::string_view relativePath;
    std::int64_t size = 0;
    const Uuid* sourceID = nullptr;
    std::string_view path;  // written as its file URL
    std::optional<std::string_view> volumeIdentifier;
    std::optional<std::string_view> volumeName;
};

std::optional<std::string_view> viewOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// A null pointer is treated like an absent string.
std::optional<std::string_view> viewOf(const std::optional<std::string>* text) {
    return text ? viewOf(*text) : std::nullopt;
}

// A JSON string of valid UTF-8 (U+FFFD for each invalid byte), escaped as
// the JSON writer escapes: the two-character forms for quote, backslash,
// \b \f \n \r \t, and \u00xx for the other control characters.
void appendJsonString(std::string& out, std::string_view text) {
    // `replaced` holds the sanitised copy that `text` then views, so it must live until the loop
    // ends.
    std::string replaced;
    if (!isValidUtf8(text)) {
        replaced = sanitizedUtf8(text);
        text = replaced;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Bytes that need no escape, including every byte of a multi-byte UTF-8 sequence, are copied
    // in one append per run rather than one by one.
    std::size_t run = 0;  // bytes not yet appended, ending at i
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++run;
            continue;
        }
        // Flushes the run before byte i, which starts at i - run.
        out.append(text.data() + i - run, run);
        run = 0;
        out.push_back('\\');
        switch (c) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '\b': out.push_back('b'); break;
        case '\f': out.push_back('f'); break;
        case '\n': out.push_back('n'); break;
        case '\r': out.push_back('r'); break;
        case '\t': out.push_back('t'); break;
        default: {
            const char escaped[5] = {'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escaped, 5);
        }
        }
    }
    // The run after the last escaped byte, which is the whole text when nothing needed escaping.
    out.append(text.data() + text.size() - run, run);
    out.push_back('"');
}

template <class Integer>
void appendInteger(std::string& out, Integer value) {
    // Twenty-four bytes hold any 64-bit value with its sign, so to_chars cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// As the JSON writer prints a double: its shortest round-trip form, "null"
// when not finite.
void appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    char digits[64];
    // The JSON library's own double formatter is used so the digits match what it writes in
    // dumpCompact.
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void appendUuid(std::string& out, const Uuid& id) {
    out.push_back('"');
    id.appendTo(out);
    out.push_back('"');
}

// The compact JSON object of the record, exactly as dumpCompact(toJson(record)).
void appendLine(std::string& out, const LineFields& f) {
    out.push_back('{');
    bool first = true;
    // Writes the separating comma before every key but the first; each optional field is a comma
    // expression run only when present.
    const auto key = [&](const char* name) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back('"');
        out.append(name);
        out.append("\":");
    };
    if (f.changeTime) key("changeTime"), appendInteger(out, *f.changeTime);
    if (f.device) key("device"), appendInteger(out, *f.device);
    if (f.fileTypeHint) key("fileTypeHint"), appendJsonString(out, *f.fileTypeHint);
    if (f.fullHash) key("fullHash"), appendJsonString(out, *f.fullHash);
    // id, modDate, relativePath, size, sourceID and url are always written; readPlainLine requires
    // all of these except url to be present, and url too.
    key("id"), appendUuid(out, *f.id);
    if (f.inode) key("inode"), appendInteger(out, *f.inode);
    if (f.linkCount) key("linkCount"), appendInteger(out, *f.linkCount);
    key("modDate"), appendDouble(out, f.modDate);
    if (f.partialHash) key("partialHash"), appendJsonString(out, *f.partialHash);
    if (f.readError) key("readError"), appendJsonString(out, *f.readError);
    key("relativePath"), appendJsonString(out, f.relativePath);
    key("size"), appendInteger(out, f.size);
    key("sourceID"), appendUuid(out, *f.sourceID);
    key("url");
    out.push_back('"');
    // Written without appendJsonString, so the quoted URL is not escaped here.
    FileURL::appendAbsoluteString(out, f.path);  // only characters a JSON string holds as they are
    out.push_back('"');
    if (f.volumeIdentifier) key("volumeIdentifier"), appendJsonString(out, *f.volumeIdentifier);
    if (f.volumeName) key("volumeName"), appendJsonString(out, *f.volumeName);
    out.push_back('}');
}

// What a line's fields read as, when the line takes the plain form the
// writer gives it: one object, no white space, only the record's own keys,
// each once, every string free of escapes and control characters and valid
// UTF-8, every number an integer in range (modDate any number). Strings are
// then their bytes in the line. Anything else is read by the JSON parser.
struct PlainLine {
    // Views into the line being read; they are valid only while that line's buffer lives.
    std::string_view id, url, sourceID, relativePath;
    std::optional<std::string_view> fileTypeHint, volumeName, volumeIdentifier, partialHash, fullHash, readError;
    std::optional<std::int64_t> size;
    std::optional<double> modDate;
    std::optional<std::uint64_t> device, inode, linkCount;
    std::optional<std::int64_t> changeTime;
};

// Each value's number is its bit in readPlainLine's `seen` mask, so the order decides the bits and
// the set must stay within the width of unsigned.
enum class LineKey { id, url, sourceID, relativePath, fileTypeHint, volumeName, volumeIdentifier, partialHash,
                     fullHash, readError, size, modDate, device, inode, linkCount, changeTime, unknown };

// An exact, case-sensitive match against the sixteen record keys; any other key makes the line not
// plain.
LineKey lineKey(std::string_view key) {
    static constexpr std::pair<std::string_view, LineKey> keys[] = {
        {"id", LineKey::id},
        {"url", LineKey::url},
        {"sourceID", LineKey::sourceID},
        {"relativePath", LineKey::relativePath},
        {"fileTypeHint", LineKey::fileTypeHint},
        {"volumeName", LineKey::volumeName},
        {"volumeIdentifier", LineKey::volumeIdentifier},
        {"partialHash", LineKey::partialHash},
        {"fullHash", LineKey::fullHash},
        {"readError", LineKey::readError},
        {"size", LineKey::size},
        {"modDate", LineKey::modDate},
        {"device", LineKey::device},
        {"inode", LineKey::inode},
        {"linkCount", LineKey::linkCount},
        {"changeTime", LineKey::changeTime},
    };
    for (const auto& [name, value] : keys)
        if (name == key) return value;
    return LineKey::unknown;
}

// A string value at `i` (its opening quote); its bytes, with `i` past it.
std::optional<std::string_view> plainString(std::string_view line, std::size_t& i) {
    if (i >= line.size() || line[i] != '"') return std::nullopt;
    // Since backslashes are refused below, the first quote after the opening one must be the
    // closing one.
    const void* quote = std::memchr(line.data() + i + 1, '"', line.size() - i - 1);
    if (!quote) return std::nullopt;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(quote) - line.data());
    const std::string_view text = line.substr(i + 1, end - i - 1);
    bool ascii = true;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // An escape or control byte makes the string not plain; the JSON parser then decodes it.
        if (b < 0x20 || b == '\\') return std::nullopt;
        ascii = ascii && b < 0x80;
    }
    // All-ASCII text skips the UTF-8 check; e.g. "abc" at i yields "abc" with i on the byte after
    // the closing quote.
    if (!ascii && !isValidUtf8(text)) return std::nullopt;
    i = end + 1;
    return text;
}

// A number token at `i` as JSON writes numbers; `i` past it.
std::optional<std::string_view> numberToken(std::string_view line, std::size_t& i, bool& integer) {
    const std::size_t start = i;
    const auto digit = [&] { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    // JSON numbers: optional minus, then a single 0 or a run of digits, no plus sign; after "01"
    // the token is "0" and the stray 1 fails the separator check.
    if (i < line.size() && line[i] == '-') ++i;
    if (i < line.size() && line[i] == '0') {
        ++i;
    } else {
        if (!digit()) return std::nullopt;
        while (digit()) ++i;
    }
    integer = true;
    if (i < line.size() && line[i] == '.') {
        ++i;
        if (!digit()) return std::nullopt;
        while (digit()) ++i;
        // A fraction or exponent marks the token as not an integer, so "1e5" for size is not plain
        // and goes to the parser.
        integer = false;
    }
    if (i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
        ++i;
        if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
        if (!digit()) return std::nullopt;
        while (digit()) ++i;
        integer = false;
    }
    return line.substr(start, i - start);
}

template <class Integer>
std::optional<Integer> parseInteger(std::string_view token) {
    Integer value{};
    // The whole token must convert; an out-of-range value sets an error code and yields none, and
    // an unsigned type does not accept a minus sign.
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

// The line's fields when it takes the plain form; none otherwise.
std::optional<PlainLine> readPlainLine(std::string_view line) {
    // The line must start with a brace and end with one; "{}" still fails, since no key string
    // follows.
    if (line.size() < 2 || line.front() != '{' || line.back() != '}') return std::nullopt;
    PlainLine f;
    unsigned seen = 0;
    std::size_t i = 1;
    for (;;) {
        const auto name = plainString(line, i);
        if (!name || i >= line.size() || line[i] != ':') return std::nullopt;
        ++i;
        const LineKey key = lineKey(*name);
        if (key == LineKey::unknown) return std::nullopt;
        // A repeated key fails the plain form, so its handling is left to the JSON parser.
        const unsigned bit = 1u << static_cast<unsigned>(key);
        if (seen & bit) return std::nullopt;
        seen |= bit;
        if (key == LineKey::size || key == LineKey::modDate || key == LineKey::device || key == LineKey::inode ||
            key == LineKey::linkCount || key == LineKey::changeTime) {
            bool integer = false;
            const auto token = numberToken(line, i, integer);
            if (!token) return std::nullopt;
            const bool negative = token->front() == '-';
            if (key == LineKey::modDate) {
                // Integers are read as integers first, as the JSON parser reads them.
                if (integer && negative) {
                    const auto value = parseInteger<std::int64_t>(*token);
                    if (!value) return std::nullopt;
                    f.modDate = static_cast<double>(*value);
                } else if (integer) {
                    const auto value = parseInteger<std::uint64_t>(*token);
                    if (!value) return std::nullopt;
                    f.modDate = static_cast<double>(*value);
                } else {
                    double value = 0;
                    // A fraction or exponent such as "1.5e9" is read as a double.
                    const auto [end, ec] = std::from_chars(token->data(), token->data() + token->size(), value);
                    if (ec != std::errc() || end != token->data() + token->size()) return std::nullopt;
                    f.modDate = value;
                }
            } else if (key == LineKey::changeTime) {
                // changeTime must be an integer within int64.
                if (!integer || !(f.changeTime = parseInteger<std::int64_t>(*token))) return std::nullopt;
            } else {
                // A non-integer or negative value is plain only for size, and there only as a
                // negative integer read as int64, e.g. "-1".
                if (!integer || negative) {
                    if (key != LineKey::size || !integer) return std::nullopt;
                    f.size = parseInteger<std::int64_t>(*token);
                    if (!f.size) return std::nullopt;
                } else {
                    const auto value = parseInteger<std::uint64_t>(*token);
                    if (!value) return std::nullopt;
                    if (key == LineKey::size) {
                        // A non-negative size must also fit int64, so 9223372036854775808 is
                        // refused.
                        if (*value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
                        f.size = static_cast<std::int64_t>(*value);
                    } else {
                        (key == LineKey::device ? f.device : key == LineKey::inode ? f.inode : f.linkCount) = *value;
                    }
                }
            }
        } else {
            const auto text = plainString(line, i);
            if (!text) return std::nullopt;
            switch (key) {
            case LineKey::id: f.id = *text; break;
            case LineKey::url: f.url = *text; break;
            case LineKey::sourceID: f.sourceID = *text; break;
            case LineKey::relativePath: f.relativePath = *text; break;
            case LineKey::fileTypeHint: f.fileTypeHint = text; break;
            case LineKey::volumeName: f.volumeName = text; break;
            case LineKey::volumeIdentifier: f.volumeIdentifier = text; break;
            case LineKey::partialHash: f.partialHash = text; break;
            case LineKey::fullHash: f.fullHash = text; break;
            case LineKey::readError: f.readError = text; break;
            default: return std::nullopt;
            }
        }
        // After each value comes a comma or the closing brace, with no white space.
        if (i >= line.size()) return std::nullopt;
        if (line[i] == '}') break;
        if (line[i] != ',') return std::nullopt;
        ++i;
    }
    // The closing brace must be the line's last byte.
    if (i + 1 != line.size()) return std::nullopt;
    constexpr unsigned required = (1u << static_cast<unsigned>(LineKey::id)) |
                                  (1u << static_cast<unsigned>(LineKey::url)) |
                                  (1u << static_cast<unsigned>(LineKey::sourceID)) |
                                  (1u << static_cast<unsigned>(LineKey::relativePath)) |
                                  (1u << static_cast<unsigned>(LineKey::size)) |
                                  (1u << static_cast<unsigned>(LineKey::modDate));
    // The fields that plainRecord dereferences without checking (size, modDate) are among the
    // required ones.
    if ((seen & required) != required) return std::nullopt;
    return f;
}

std::optional<std::string> ownedText(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

// The record of a plain line, as fileRecordFromJson reads the same object;
// none when a value does not convert.
std::optional<FileRecord> plainRecord(const PlainLine& f) {
    // Any field that does not convert yields none, and decodeRecord then tries the JSON parser on
    // the same line.
    FileRecord r;
    const auto id = Uuid::parse(f.id);
    auto url = FileURL::fromString(f.url);
    const auto sourceID = Uuid::parse(f.sourceID);
    if (!id || !url || !sourceID) return std::nullopt;
    r.id = *id;
    r.url = std::move(*url);
    r.sourceID = *sourceID;
    r.relativePath = std::string(f.relativePath);
    r.size = *f.size;
    // modDate holds the Date's sinceReferenceDate value, the one the writer put out.
    r.modDate = Date{*f.modDate};
    r.fileTypeHint = ownedText(f.fileTypeHint);
    r.volumeName = ownedText(f.volumeName);
    r.volumeIdentifier = ownedText(f.volumeIdentifier);
    // The hashes are stored in Base64; text that does not decode refuses the line.
    if (f.partialHash && !(r.partialHash = base64Decode(*f.partialHash))) return std::nullopt;
    if (f.fullHash && !(r.fullHash = base64Decode(*f.fullHash))) return std::nullopt;
    r.readError = ownedText(f.readError);
    r.device = f.device;
    r.inode = f.inode;
    r.linkCount = f.linkCount;
    r.changeTime = f.changeTime;
    return r;
}

// One line's record: the plain form read directly, any other through the
// JSON parser; name bytes restored from the url.
std::optional<FileRecord> decodeRecord(std::string_view line) {
    std::optional<FileRecord> record;
    // The plain reading is tried first; a line it refuses or cannot convert is parsed as JSON.
    if (const auto plain = readPlainLine(line)) record = plainRecord(*plain);
    if (!record) {
        // With exceptions turned off, a parse error yields a discarded value rather than throwing.
        const nlohmann::json object = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
        if (!object.is_discarded()) record = fileRecordFromJson(object);
    }
    // Done for both readings, so a non-UTF-8 file name comes back exact either way.
    if (record) restoreNameBytes(*record);
    return record;
}

// Reads `fd` line by line (blank lines passed over, an unended last line
// read too) to at most `byteLimit` bytes, handing each line to `decode`.
// False, with the description in `error`, when the file cannot be read,
// holds more than kMaxSpoolBytes, or `decode` refuses a line.
template <class Decode>
bool readLines(int fd, const std::string& path, std::uint64_t byteLimit, std::string& error, Decode decode) {
    const auto tooLarge = [&] {
        error = path + ": larger than a candidate spool can be (4 GiB)";
        return false;
    };
    std::size_t lineNumber = 0;
    // Every line, blank ones included, advances lineNumber, so numbers count from 1 over all lines
    // of the file.
    const auto line = [&](std::string_view text) {
        ++lineNumber;
        if (text.empty() || decode(text)) return true;
        error = path + ": line " + std::to_string(lineNumber) + " is not a valid candidate record";
        return false;
    };
    std::string buffer;
    std::size_t lineStart = 0;  // where the unfinished line begins in buffer
    // One byte beyond the bound is read, so a file grown since it was opened is noticed.
    std::uint64_t remaining = std::min(byteLimit, kMaxSpoolBytes + 1);
    std::uint64_t total = 0;
    while (remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunkBytes, remaining));
        const std::size_t end = buffer.size();
        buffer.resize(end + want);
        const ssize_t n = ::read(fd, buffer.data() + end, want);
        if (n < 0) {
            // An interrupted read drops the room it added and tries again.
            if (errno == EINTR) {
                buffer.resize(end);
                continue;
            }
            error = describe(path, errno);
            return false;
        }
        buffer.resize(end + static_cast<std::size_t>(n));
        if (n == 0) break;
        remaining -= static_cast<std::uint64_t>(n);
        total += static_cast<std::uint64_t>(n);
        if (total > kMaxSpoolBytes) return tooLarge();
        const char* data = buffer.data();
        // The carried unended line holds no newline, so the search starts at the new chunk or just
        // after the last line found, whichever is later.
        for (const void* feed; (feed = std::memchr(data + std::max(lineStart, end), '\n',
                                                  buffer.size() - std::max(lineStart, end))) != nullptr;) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(feed) - data);
            if (!line(std::string_view(data + lineStart, at - lineStart))) return false;
            lineStart = at + 1;
        }
        // Consumed lines are dropped; only the unended tail is carried into the next chunk.
        buffer.erase(0, lineStart);
        lineStart = 0;
    }
    // Bytes after the last newline form a final line.
    return buffer.empty() || line(buffer);
}

// Opens a spool file for reading: a regular file only (a FIFO would never
// answer), without waiting. -1, with `error` set, otherwise.
int openSpool(const FileURL& url, std::uint64_t byteLimit, std::string& error) {
    const auto fail = [&](std::string description) {
        error = std::move(description);
        return -1;
    };
    struct stat st {};
    // Checking the type before opening keeps a FIFO or device from being opened at all.
    if (statPath(url.path(), st) != 0) return fail(describe(url.path(), errno));
    if (!S_ISREG(st.st_mode)) return fail(url.path() + ": not a regular file");
    // O_NOFOLLOW refuses a link as the last component; O_NONBLOCK keeps the open from waiting.
    FdGuard file{openPath(url.path(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return fail(describe(url.path(), errno));
    // The opened file is checked again, since the path may have changed between stat and open.
    if (::fstat(file.fd, &st) != 0) return fail(describe(url.path(), errno));
    if (!S_ISREG(st.st_mode)) return fail(url.path() + ": not a regular file");
    // An oversized file is refused up front only when the caller would read past the cap; a caller
    // with a lower limit reads just its prefix.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSpoolBytes && byteLimit > kMaxSpoolBytes)
        return fail(url.path() + ": larger than a candidate spool can be (4 GiB)");
    // The descriptor is handed out and the guard's copy set to -1 so the guard does not close it.
    return std::exchange(file.fd, -1);
}

// Numbers of the sources and volumes of a compact list, each added once.
class CompactTables {
public:
    explicit CompactTables(CompactFiles& files) : files_(files) {}

    // The last index answers runs of records from one source without a search; a known id returns
    // its position in sources_, so addSource must number sources in the order they are added, from
    // zero.
    std::uint32_t source(const Uuid& id) {
        if (!sources_.empty() && sources_[lastSource_] == id) return lastSource_;
        const auto known = std::find(sources_.begin(), sources_.end(), id);
        if (known != sources_.end()) return lastSource_ = static_cast<std::uint32_t>(known - sources_.begin());
        sources_.push_back(id);
        return lastSource_ = files_.addSource(id);
    }

    std::uint32_t volume(std::optional<std::string_view> name, std::string_view identifier) {
        // Volumes match on identifier and name; an absent name differs from an empty one.
        const auto same = [&](const VolumeFacts& v) {
            return v.identifier == identifier && v.name.has_value() == name.has_value() && (!name || *v.name == *name);
        };
        if (!volumes_.empty() && same(volumes_[lastVolume_])) return lastVolume_;
        const auto known = std::find_if(volumes_.begin(), volumes_.end(), same);
        if (known != volumes_.end()) return lastVolume_ = static_cast<std::uint32_t>(known - volumes_.begin());
        VolumeFacts facts{name ? std::optional<std::string>(*name) : std::nullopt, std::string(identifier)};
        volumes_.push_back(facts);
        return lastVolume_ = files_.addVolume(std::move(facts));
    }

private:
    CompactFiles& files_;
    std::vector<Uuid> sources_;
    std::vector<VolumeFacts> volumes_;
    std::uint32_t lastSource_ = 0;
    std::uint32_t lastVolume_ = 0;
};

// Adds one record's fields to a compact list; false when the list cannot
// give the record back (see loadCandidateSpoolFiles).
bool addCompact(CompactFiles& files, CompactTables& tables, std::string_view path, std::string_view relativePath,
                std::optional<std::string_view> fileTypeHint, std::int64_t size, Date modDate,
                std::optional<std::uint64_t> device, std::optional<std::uint64_t> inode,
                std::optional<std::string_view> volumeName, std::optional<std::string_view> volumeIdentifier,
                const Uuid& sourceID, std::optional<std::uint64_t> linkCount,
                std::optional<std::int64_t> changeTime) {
    // A record without device, inode or volume identifier, or with a path too long for the compact
    // list, cannot be kept there.
    if (!device || !inode || !volumeIdentifier || path.size() > UINT32_MAX / 4) return false;
    if (!CompactFiles::holdsLinkCount(linkCount) || !CompactFiles::holdsChangeTime(changeTime)) return false;
    const std::string_view name = FileURL::lastPathComponent(path);
    const std::optional<std::string> hint = fileTypeHintForName(name);
    // files.add receives only the name, not the hint, so the hint read must equal the one the name
    // gives.
    if (hint.has_value() != fileTypeHint.has_value() || (hint && *hint != *fileTypeHint)) return false;
    files.add(path, relativePath, name, size, modDate, *device, *inode, tables.volume(volumeName, *volumeIdentifier),
              tables.source(sourceID), linkCount, changeTime);
    return true;
}

}  // namespace

// The hint is derived from the name; no hashes or read error are carried.
FileRecord SpoolCandidate::toRecord() const {
    FileRecord record;
    record.id = id;
    record.url = FileURL(std::string(path));
    record.sourceID = sourceID;
    record.relativePath = std::string(relativePath);
    record.size = size;
    record.modDate = modDate;
    record.fileTypeHint = fileTypeHintForName(name);
    if (volumeName) record.volumeName = *volumeName;
    if (volumeIdentifier) record.volumeIdentifier = *volumeIdentifier;
    record.device = device;
    record.inode = inode;
    record.linkCount = linkCount;
    record.changeTime = changeTime;
    return record;
}

std::string CandidateSpoolWriter::defaultFolder() {
    // TMPDIR is used when set and non-empty; trailing slashes are trimmed but "/" is kept, so
    // "/var/tmp//" gives "/var/tmp/dorvane-candidate-spool".
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/dorvane-candidate-spool";
}

std::unique_ptr<CandidateSpoolWriter> CandidateSpoolWriter::create(std::string& error, const std::string& folder) {
    // A relative or empty folder is reported as not found.
    if (folder.empty() || folder.front() != '/') {
        error = describe(folder, ENOENT);
        return nullptr;
    }
    if (!makeFolders(folder)) {
        error = describe(folder, errno);
        return nullptr;
    }
    // O_NOFOLLOW: a link planted in place of the folder is refused (ELOOP).
    FdGuard dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) {
        error = describe(folder, errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(dir.fd, &st) != 0) {
        error = describe(folder, errno);
        return nullptr;
    }
    // A folder owned by another user is refused rather than reused.
    if (st.st_uid != ::geteuid()) {
        error = folder + ": the folder belongs to another user";
        return nullptr;
    }
    // Group and other permission bits are cleared only when set.
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.fd, 0700) != 0) {
        error = describe(folder, errno);
        return nullptr;
    }
    // A fresh UUID name gives each writer its own file, and O_EXCL fails rather than reuse an
    // existing one.
    const std::string name = Uuid::generate().toString() + ".jsonl";
    // openat places the file in the folder just checked through dir.fd, not in whatever the path
    // names later.
    const int fd = ::openat(dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = describe(folder + "/" + name, errno);
        return nullptr;
    }
    // The folder descriptor closes when `dir` goes out of scope; only the file's descriptor goes
    // to the writer.
    return std::unique_ptr<CandidateSpoolWriter>(new CandidateSpoolWriter(FileURL(folder + "/" + name), fd));
}

bool CandidateSpoolWriter::append(const FileRecord& record, std::string& error) {
    LineFields f;
    f.device = record.device;
    f.fileTypeHint = viewOf(record.fileTypeHint);
    // Hashes are written in Base64; unlike appendPending, the full record with hashes and read
    // error is written.
    if (record.fullHash) f.fullHash = base64Encode(*record.fullHash);
    f.id = &record.id;
    f.inode = record.inode;
    f.linkCount = record.linkCount;
    f.changeTime = record.changeTime;
    f.modDate = record.modDate.sinceReferenceDate;
    if (record.partialHash) f.partialHash = base64Encode(*record.partialHash);
    f.readError = viewOf(record.readError);
    f.relativePath = record.relativePath;
    f.size = record.size;
    f.sourceID = &record.sourceID;
    f.path = record.url.path();
    f.volumeIdentifier = viewOf(record.volumeIdentifier);
    f.volumeName = viewOf(record.volumeName);
    appendLine(pending_, f);
    pending_.push_back('\n');
    // Each record reaches the file before append returns.
    return flush(error);
}

bool CandidateSpoolWriter::appendPending(const SpoolCandidate& candidate, std::string& error) {
    // The hint lives in this local so its view stays valid until appendLine has copied it.
    const std::optional<std::string> hint = fileTypeHintForName(candidate.name);
    LineFields f;
    f.device = candidate.device;
    f.fileTypeHint = viewOf(hint);
    f.id = &candidate.id;
    f.inode = candidate.inode;
    f.linkCount = candidate.linkCount;
    f.changeTime = candidate.changeTime;
    f.modDate = candidate.modDate.sinceReferenceDate;
    f.relativePath = candidate.relativePath;
    f.size = candidate.size;
    f.sourceID = &candidate.sourceID;
    f.path = candidate.path;
    f.volumeIdentifier = viewOf(candidate.volumeIdentifier);
    f.volumeName = viewOf(candidate.volumeName);
    appendLine(pending_, f);
    pending_.push_back('\n');
    // Lines wait in memory until pending_ reaches kBatchBytes; after the last call the caller must
    // flush, or the lines stay unwritten.
    return pending_.size() < kBatchBytes || flush(error);
}

bool CandidateSpoolWriter::flush(std::string& error) {
    // A closed writer reports EBADF for its file.
    if (fd_ < 0) {
        error = describe(fileURL_.path(), EBADF);
        return false;
    }
    std::size_t written = 0;
    while (written < pending_.size()) {
        // Short writes are continued from where they stopped, and an interrupted write is retried.
        const ssize_t n = ::write(fd_, pending_.data() + written, pending_.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = describe(fileURL_.path(), errno);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // committed_ grows only after the whole batch is written; pending_ is cleared only then.
    committed_ += pending_.size();
    pending_.clear();
    return true;
}

void CandidateSpoolWriter::close() {
    // Closing twice does nothing; the file itself stays until deleteCandidateSpool.
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

std::optional<std::vector<FileRecord>> loadCandidateSpool(const FileURL& url, std::string* error,
                                                          std::uint64_t byteLimit) {
    std::string description;
    const FdGuard file{openSpool(url, byteLimit, description)};
    std::vector<FileRecord> records;
    records.reserve(kInitialRecordCapacity);
    // When openSpool fails the descriptor is -1, nothing is read and its description becomes the
    // error.
    const bool read = file.fd >= 0 &&
                      readLines(file.fd, url.path(), byteLimit, description, [&](std::string_view line) {
                          std::optional<FileRecord> record = decodeRecord(line);
                          if (record) records.push_back(std::move(*record));
                          return record.has_value();
                      });
    if (read) return records;
    // The error is optional; a null pointer drops the description.
    if (error) *error = std::move(description);
    return std::nullopt;
}

// Lines are numbered as readLines numbers them, blank ones counted but skipped: in "a\n\nb" the
// lines are 1 and 3. No size cap applies here.
std::optional<std::vector<FileRecord>> decodeCandidateSpool(std::string_view text, std::string* error) {
    std::vector<FileRecord> records;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t feed = text.find('\n');
        const std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        if (line.empty()) continue;
        std::optional<FileRecord> record = decodeRecord(line);
        if (!record) {
            if (error) *error = "line " + std::to_string(lineNumber) + " is not a valid candidate record";
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

std::unique_ptr<PipelineFiles> loadCandidateSpoolFiles(const FileURL& url, std::string* error) {
    std::string description;
    const FdGuard file{openSpool(url, UINT64_MAX, description)};
    auto files = std::make_unique<CompactFiles>();
    CompactTables tables(*files);
    bool fits = true;
    const bool read = file.fd >= 0 && readLines(file.fd, url.path(), UINT64_MAX, description, [&](std::string_view line) {
        // After the first record that does not fit, lines are passed over without decoding; read
        // and size errors still end the read.
        if (!fits) return true;  // read to the end for its errors; the records come again below
        if (const auto f = readPlainLine(line)) {
            const std::optional<FileURL> location = FileURL::fromString(f->url);
            const std::optional<Uuid> sourceID = Uuid::parse(f->sourceID);
            // A non-UTF-8 path is sent to decodeRecord, since this branch skips restoreNameBytes;
            // the id is checked here but not stored.
            if (location && sourceID && Uuid::parse(f->id) && isValidUtf8(location->path()) && !f->partialHash &&
                !f->fullHash && !f->readError) {
                fits = addCompact(*files, tables, location->path(), f->relativePath, f->fileTypeHint, *f->size,
                                  Date{*f->modDate}, f->device, f->inode, f->volumeName, f->volumeIdentifier,
                                  *sourceID, f->linkCount, f->changeTime);
                // A plain line goes into the compact list straight from its views, without
                // building a FileRecord.
                return true;
            }
        }
        // A line that is not plain or does not convert is decoded fully; one that does not decode
        // fails the whole load.
        const std::optional<FileRecord> r = decodeRecord(line);
        if (!r) return false;
        fits = !r->partialHash && !r->fullHash && !r->readError &&
               addCompact(*files, tables, r->url.path(), r->relativePath, viewOf(r->fileTypeHint), r->size, r->modDate,
                          r->device, r->inode, viewOf(r->volumeName), viewOf(r->volumeIdentifier), r->sourceID,
                          r->linkCount, r->changeTime);
        return true;
    });
    if (!read) {
        if (error) *error = std::move(description);
        return nullptr;
    }
    if (fits) return files;
    // The partial compact list is freed before the file is read again, so both are never held at
    // once.
    files.reset();
    // Any record that does not fit brings the whole file back as full records, with the decoding
    // errors reported by that read.
    auto records = loadCandidateSpool(url, error);
    if (!records) return nullptr;
    return std::make_unique<RecordFiles>(std::move(*records));
}

void deleteCandidateSpool(const std::optional<FileURL>& url) {
    // No URL means no file; the result of the unlink is not checked.
    if (url) unlinkPath(url->path());
}

}  // namespace dorvane
