#include "TomlBounds.h"

// One pass, one position, an explicit stack of the open arrays and inline
// tables. A text the scan cannot follow (a key without "=", a string left
// open) is left to the parser, which stops at the first fault; the scan
// counts only what lies before it.

namespace dorvane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool endsScalar(char c) { return isBlank(c) || c == '\n' || c == ',' || c == ']' || c == '}' || c == '#'; }
// Outside quotes, a key part holds only ASCII letters, digits, '-' and '_'
// for Codex; the parser's TOML 1.1 mode also takes '+' and letters beyond
// ASCII.
bool onlyTomlOneOneKey(char c) { return c == '+' || static_cast<unsigned char>(c) >= 0x80; }

constexpr const char* kBareKey = "a bare key may hold only ASCII letters, digits, '-' and '_'";

class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    TomlBoundsCheck run() {
        if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        while (pos_ < s_.size() && !out_.problem) step();
        return out_;
    }

private:
    enum class Mode { lineStart, key, value, afterValue };

    void step() {
        const char c = s_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
            // A line break ends a top-level key/value; inside an array it is
            // white space, elsewhere the parser's to refuse.
            if (levels_.empty()) mode_ = Mode::lineStart;
            return;
        }
        if (isBlank(c)) {
            ++pos_;
            return;
        }
        switch (mode_) {
        case Mode::lineStart: return lineStart(c);
        case Mode::key: return key(c);
        case Mode::value: return value(c);
        case Mode::afterValue: return afterValue(c);
        }
    }

    void lineStart(char c) {
        if (c == '#') return skipComment();
        if (c == '[') return header();
        beginKey();
    }

    void beginKey() {
        mode_ = Mode::key;
        keyParts_ = 1;
    }

    void key(char c) {
        if (c == '"' || c == '\'') return skipQuotedKey(c);
        if (c == '#') return skipComment();  // inside an inline table over several lines
        if (c == '.') {
            ++pos_;
            if (++keyParts_ > toml_bounds::kMaxKeyParts) fail("a dotted key of more than 80 parts");
            return;
        }
        if (c == '=') {
            ++pos_;
            mode_ = Mode::value;
            return;
        }
        if (c == '}' && inInlineTable()) return close();  // {} or a trailing comma
        if (onlyTomlOneOneKey(c)) return fail(kBareKey);
        ++pos_;
    }

    void value(char c) {
        if (c == '#') return skipComment();
        if (c == '"' || c == '\'') {
            skipString(c);
            mode_ = Mode::afterValue;
            return;
        }
        if (c == '[' || c == '{') {
            ++pos_;
            levels_.push_back(c);
            if (levels_.size() > toml_bounds::kMaxValueNesting)
                return fail("arrays or inline tables nested more than 80 deep");
            if (c == '{') beginKey();
            return;
        }
        if (c == ']' && !levels_.empty() && levels_.back() == '[') return close();  // [] or a trailing comma
        scalar();
        mode_ = Mode::afterValue;
    }

    void afterValue(char c) {
        if (c == '#') return skipComment();
        if (isDigit(c)) return scalar();  // the time of a date and time written with a space
        if (levels_.empty()) {
            ++pos_;  // anything else after a value is the parser's to refuse
            return;
        }
        const char open = levels_.back();
        if (c == ',') {
            ++pos_;
            if (open == '{')
                beginKey();
            else
                mode_ = Mode::value;
            return;
        }
        if ((c == ']' && open == '[') || (c == '}' && open == '{')) return close();
        ++pos_;
    }

    bool inInlineTable() const { return !levels_.empty() && levels_.back() == '{'; }

    void close() {
        ++pos_;
        levels_.pop_back();
        mode_ = Mode::afterValue;
    }

    void header() {
        ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '[') ++pos_;
        std::size_t parts = 1;
        while (pos_ < s_.size() && s_[pos_] != '\n') {
            const char c = s_[pos_];
            if (c == '"' || c == '\'') {
                skipQuotedKey(c);
            } else if (c == '.') {
                ++pos_;
                if (++parts > toml_bounds::kMaxKeyParts) return fail("a table header of more than 80 parts");
            } else if (c == ']') {
                ++pos_;
                if (pos_ < s_.size() && s_[pos_] == ']') ++pos_;
                break;
            } else if (onlyTomlOneOneKey(c)) {
                return fail(kBareKey);
            } else {
                ++pos_;
            }
        }
        mode_ = Mode::afterValue;
    }

    void skipComment() {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
    }

    // A quoted key: one line, escapes only in double quotes.
    void skipQuotedKey(char quote) {
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '\n') {
            const char c = s_[pos_++];
            if (c == quote) return;
            if (quote == '"' && c == '\\' && pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        }
    }

    void skipString(char quote) {
        const bool multiLine = s_.substr(pos_, 3) == std::string(3, quote);
        if (!multiLine) return skipQuotedKey(quote);
        pos_ += 3;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\n') ++line_;
            if (quote == '"' && c == '\\') {
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') ++line_;
                pos_ += 2;
                continue;
            }
            if (s_.substr(pos_, 3) == std::string(3, quote)) {
                pos_ += 3;
                // Up to two more quotes belong to the content before the end.
                for (int extra = 0; extra < 2 && pos_ < s_.size() && s_[pos_] == quote; ++extra) ++pos_;
                return;
            }
            ++pos_;
        }
    }

    // A number, boolean, date or time; refuses a hexadecimal float
    // ("0x1.8p3") and notes the seconds of a leap second ("HH:MM:60").
    void scalar() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && !endsScalar(s_[pos_])) ++pos_;
        const std::string_view token = s_.substr(start, pos_ - start);
        std::string_view number = token;
        if (number.starts_with('+') || number.starts_with('-')) number.remove_prefix(1);
        if (number.starts_with("0x") && number.find_first_of(".pP") != std::string_view::npos)
            return fail("a hexadecimal float");
        for (std::size_t i = 6; i + 2 <= token.size(); ++i) {
            if (token.substr(i, 2) != "60" || token[i - 1] != ':' || token[i - 4] != ':') continue;
            if (!isDigit(token[i - 2]) || !isDigit(token[i - 3]) || !isDigit(token[i - 5]) || !isDigit(token[i - 6]))
                continue;
            if (i + 2 < token.size() && isDigit(token[i + 2])) continue;
            out_.leapSeconds.push_back(start + i);
        }
    }

    void fail(const std::string& reason) { out_.problem = "line " + std::to_string(line_ + 1) + ": " + reason; }

    const std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
    Mode mode_ = Mode::lineStart;
    std::string levels_;  // the open arrays and inline tables ('[' or '{'), outermost first
    std::size_t keyParts_ = 0;
    TomlBoundsCheck out_;
};

}  // namespace

TomlBoundsCheck checkTomlBounds(std::string_view text) { return Scanner(text).run(); }

}  // namespace dorvane
