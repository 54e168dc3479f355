#include "FileURL.h"

#include "Bytes.h"

#include <cctype>

namespace dorvane {

// Characters left as they are in a path: unreserved ones and the sub-delims
// that a file URL's path may hold; everything else is percent-encoded.
static bool isPathSafe(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '&': case '\'':
        case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@':
            return true;
        default:
            return false;
    }
}

std::string FileURL::absoluteString() const {
    std::string text;
    text.reserve(7 + path_.size() + 16);
    appendAbsoluteString(text, path_);
    return text;
}

void FileURL::appendAbsoluteString(std::string& out, std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out.append("file://");
    std::size_t safeRun = 0;  // safe bytes not yet appended, ending at i
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (isPathSafe(c)) {
            ++safeRun;
            continue;
        }
        // For "/a b", the run "/a" is flushed at the space, then "%20" follows, and the trailing
        // "b" is appended after the loop.
        out.append(path.data() + i - safeRun, safeRun);
        safeRun = 0;
        // The high and low nibbles index the digit table: byte 0xE9 becomes "%E9".
        const char escaped[3] = {'%', digits[c >> 4], digits[c & 15]};
        out.append(escaped, 3);
    }
    out.append(path.data() + path.size() - safeRun, safeRun);
}

std::optional<FileURL> FileURL::fromString(std::string_view text) {
    constexpr std::string_view scheme = "file://";
    if (text.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return std::nullopt;
    text.remove_prefix(scheme.size());
    // Any other host leaves text that does not start with '/', so the next check rejects it.
    if (text.substr(0, 9) == "localhost") text.remove_prefix(9);
    if (text.empty() || text.front() != '/') return std::nullopt;
    std::string path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // The escape needs two more characters: a trailing "%4" gives no value.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            path.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '?' || c == '#') {
            return std::nullopt;
        } else {
            path.push_back(c);
        }
    }
    return FileURL(std::move(path));
}

std::string_view FileURL::lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace dorvane
