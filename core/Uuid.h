#pragma once
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// A 128-bit identifier. Printed as 36 upper-case characters (8-4-4-4-12);
// parsed in either case.
class Uuid {
public:
    Uuid() = default;  // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier. Thread-safe.
    static Uuid generate();
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const;
    // Appends what toString() returns.
    void appendTo(std::string& out) const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace dorvane

template <>
struct std::hash<dorvane::Uuid> {
    std::size_t operator()(const dorvane::Uuid& u) const noexcept {
        std::size_t h = 0;
        for (auto b : u.bytes()) h = h * 131 + b;
        return h;
    }
};
