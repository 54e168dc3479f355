#pragma once
// Byte strings (digests, bookmark data) and their text forms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

using Bytes = std::vector<std::uint8_t>;

// Lowercase hexadecimal, two digits per byte, no separators ("%02x").
std::string hexString(const Bytes& bytes);
std::string hexString(const std::uint8_t* data, std::size_t size);

// The value of one hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Standard Base64 with "=" padding.
std::string base64Encode(const Bytes& bytes);
// Strict: the standard alphabet only, length a multiple of 4, correct padding,
// no white space. Anything else gives no value.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace dorvane
