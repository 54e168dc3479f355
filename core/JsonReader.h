#pragma once
// Strict reading of one stored JSON object, key by key. The first required key
// that is missing (or null) and the first value of the wrong form make the
// whole object unreadable: ok() turns false and every later read gives a
// default. An optional key that is missing or null reads as absent; present
// with the wrong form it fails the object too. Unknown keys are ignored.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Bytes.h"
#include "Date.h"
#include "EnumText.h"
#include "FileURL.h"
#include "Uuid.h"

namespace dorvane {

// A JSON number with a whole value within signed 64 bits (written as an
// integer, or as a number with no fraction); none for anything else.
std::optional<std::int64_t> wholeInt64(const nlohmann::json& value);

class JsonReader {
public:
    // Reads `object`, which must outlive the reader. A value that is not a
    // JSON object is unreadable from the start.
    explicit JsonReader(const nlohmann::json& object);
    bool ok() const { return ok_; }

    std::string text(std::string_view key);
    std::optional<std::string> optionalText(std::string_view key);
    bool flag(std::string_view key);
    std::optional<bool> optionalFlag(std::string_view key);
    // A whole number within signed 64 bits (written as an integer, or as a
    // number with no fraction).
    std::int64_t int64(std::string_view key);
    std::optional<std::int64_t> optionalInt64(std::string_view key);
    // A JSON integer from 0 to 2^64 - 1.
    std::optional<std::uint64_t> optionalUInt64(std::string_view key);
    // Any JSON number.
    double number(std::string_view key);
    Uuid uuid(std::string_view key);
    std::optional<Uuid> optionalUuid(std::string_view key);
    // ISO 8601 text (Date::parseIso8601).
    Date isoDate(std::string_view key);
    std::optional<Date> optionalIsoDate(std::string_view key);
    // Strict standard Base64 text.
    Bytes base64(std::string_view key);
    std::optional<Bytes> optionalBase64(std::string_view key);
    // An absolute file URL text (FileURL::fromString).
    FileURL fileURL(std::string_view key);
    std::optional<FileURL> optionalFileURL(std::string_view key);
    // An array of strings.
    std::vector<std::string> textList(std::string_view key);
    // An object whose values are all strings.
    std::map<std::string, std::string> textMap(std::string_view key);

    // A string that is exactly one case name of E.
    template <class E>
    E enumCase(std::string_view key) {
        const std::string name = text(key);
        const std::optional<E> value = ok_ ? fromRawValue<E>(name) : std::nullopt;
        if (!value) ok_ = false;
        return value.value_or(E{});
    }

private:
    // The value under `key`, or null when it is missing or JSON null (which
    // fails the object when the key is required) or the object already failed.
    const nlohmann::json* find(std::string_view key, bool required);
    template <class T, class Convert>
    std::optional<T> read(std::string_view key, bool required, Convert convert);

    const nlohmann::json& object_;
    bool ok_;
};

}  // namespace dorvane
