/*
 * Converts byte vectors to lowercase hexadecimal, and to and from padded standard Base64; the
 * decoder accepts only canonical text and gives no value on any deviation.
 */
#include "Bytes.h"

namespace dorvane {

std::string hexString(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so byte 0xA5 gives "a5".
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return text;
}

std::string hexString(const Bytes& bytes) { return hexString(bytes.data(), bytes.size()); }

static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const Bytes& bytes) {
    std::string text;
    // Exact output size: every started group of three bytes takes four characters, so 5 bytes
    // reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form a 24-bit value, cut into four 6-bit alphabet indices, most significant
        // first.
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    }
    // A lone trailing byte gives two characters plus "=" twice, e.g. 0x4D gives "TQ=="; two
    // trailing bytes give three characters plus one "=".
    if (bytes.size() - i == 1) {
        std::uint32_t v = bytes[i] << 16;
        text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return text;
}

static int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Also -1 for "=" and white space, so padding anywhere but the end of the last group fails
    // decoding.
    return -1;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    // Empty text passes and yields an empty vector.
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        // Padding is looked for only in the last group; a "=" in third place without one in fourth
        // is caught by the lookup below.
        if (last && text[i + 3] == '=') pad = (text[i + 2] == '=') ? 2 : 1;
        int v[4];
        for (int k = 0; k < 4 - pad; ++k) {
            v[k] = base64Value(text[i + k]);
            if (v[k] < 0) return std::nullopt;
        }
        if (pad == 2) {
            // Bits the encoder would have left zero must be zero: "TQ==" decodes to 0x4D, while
            // "TR==" is refused.
            if ((v[1] & 15) != 0) return std::nullopt;  // non-canonical trailing bits
            bytes.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
        } else if (pad == 1) {
            if ((v[2] & 3) != 0) return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
            bytes.push_back(static_cast<std::uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)));
        } else {
            bytes.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
            bytes.push_back(static_cast<std::uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)));
            bytes.push_back(static_cast<std::uint8_t>(((v[2] & 3) << 6) | v[3]));
        }
    }
    return bytes;
}

}  // namespace dorvane
