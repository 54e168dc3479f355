#pragma once
// Every stored or exchanged enumeration is written as its case name. A type
// opts in by specialising EnumText with the names in declaration order; the
// enumerators must be 0, 1, 2, ... in that same order.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace dorvane {

template <class E>
struct EnumText;  // static constexpr std::array<std::string_view, N> names;

template <class E>
constexpr std::string_view rawValue(E value) {
    return EnumText<E>::names[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match of a case name; anything else gives no case.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    const auto& names = EnumText<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

// Every case in declaration order.
template <class E>
constexpr auto allCases() {
    constexpr std::size_t n = EnumText<E>::names.size();
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i) cases[i] = static_cast<E>(i);
    return cases;
}

}  // namespace dorvane
