/*
 * Makes, parses and prints 128-bit identifiers. generate fills sixteen random bytes from a
 * per-thread engine and stamps the version and variant bits, parse accepts only the 36-character
 * 8-4-4-4-12 hex layout, and appendTo writes that same layout, so parse reads back what toString
 * prints.
 */
#include "Uuid.h"

#include "Bytes.h"

#include <random>

namespace dorvane {

Uuid Uuid::generate() {
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> bytes{};
    for (int half = 0; half < 2; ++half) {
        std::uint64_t word = engine();
        // Each 64-bit word fills eight bytes, lowest byte first.
        for (int i = 0; i < 8; ++i) bytes[half * 8 + i] = static_cast<std::uint8_t>(word >> (i * 8));
    }
    // Keeps the low nibble: a byte 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < 36;) {
        // Dashes at 8, 13, 18 and 23 leave 32 hex digits, two per byte, so out ends at exactly 16.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexDigitValue(text[i]), lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    std::string text;
    text.reserve(36);
    appendTo(text);
    return text;
}

void Uuid::appendTo(std::string& out) const {
    static constexpr char digits[] = "0123456789ABCDEF";
    char text[36];
    std::size_t k = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give 32 digits plus 4 dashes, filling the
        // unterminated 36-char buffer that sizeof then appends whole.
        if (i == 4 || i == 6 || i == 8 || i == 10) text[k++] = '-';
        text[k++] = digits[bytes_[i] >> 4];
        text[k++] = digits[bytes_[i] & 0x0F];
    }
    out.append(text, sizeof text);
}

}  // namespace dorvane
