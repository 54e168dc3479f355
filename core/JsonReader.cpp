/*
 * Every typed getter goes through read, which asks find for the value under the key and then hands
 * it to a converter that checks its JSON form. Any failure clears ok_, and nothing sets it back.
 * From then on find returns nothing, so every later getter gives its fallback (empty text, false,
 * 0, a default Uuid, Date, Bytes or FileURL, an empty list or map) without looking at the object.
 * Callers fill a record field by field and check ok() once at the end.
 */
#include "JsonReader.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace dorvane {

using nlohmann::json;

// ok_ starts false for an array, string, number or null, so find never searches a value that is
// not an object.
JsonReader::JsonReader(const json& object) : object_(object), ok_(object.is_object()) {}

const json* JsonReader::find(std::string_view key, bool required) {
    if (!ok_) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        // Only a required key fails the object; a missing optional key leaves ok_ as it was, so
        // later reads go on.
        if (required) ok_ = false;
        return nullptr;
    }
    return &*it;
}

// An empty result from a present value fails the object even for an optional key. That is what
// tells an absent optional (nullopt, ok_ kept) apart from one of the wrong form (nullopt, ok_
// false).
template <class T, class Convert>
std::optional<T> JsonReader::read(std::string_view key, bool required, Convert convert) {
    const json* value = find(key, required);
    if (!value) return std::nullopt;
    std::optional<T> result = convert(*value);
    if (!result) ok_ = false;
    return result;
}

static std::optional<std::string> asText(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

static std::optional<bool> asFlag(const json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

std::optional<std::int64_t> wholeInt64(const json& v) {
    // Tested before is_number_integer, which is true for unsigned values too. A non-negative
    // literal such as 9223372036854775808 (2^63) is stored unsigned and is rejected here rather
    // than passed through get<std::int64_t>.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // 3.0 gives 3, while 3.5, 1e19, NaN and infinity give none; the checks keep the cast below
    // within range.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // -2^63 is exact as a double; 2^63 is the first value out of range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Unlike wholeInt64, a float is refused even when whole: 5 gives 5, but 5.0 and -1 both give none.
static std::optional<std::uint64_t> asUInt64(const json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

// Integers are converted to double, so values beyond 2^53 may lose precision.
static std::optional<double> asNumber(const json& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

static std::optional<Uuid> asUuid(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return Uuid::parse(v.get_ref<const std::string&>());
}

static std::optional<Date> asIsoDate(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return Date::parseIso8601(v.get_ref<const std::string&>());
}

static std::optional<Bytes> asBase64(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return base64Decode(v.get_ref<const std::string&>());
}

static std::optional<FileURL> asFileURL(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return FileURL::fromString(v.get_ref<const std::string&>());
}

static std::optional<std::vector<std::string>> asTextList(const json& v) {
    // One non-string element, as in ["a", 1], rejects the whole list; no partial list comes back.
    if (!v.is_array()) return std::nullopt;
    std::vector<std::string> list;
    list.reserve(v.size());
    for (const auto& item : v) {
        if (!item.is_string()) return std::nullopt;
        list.push_back(item.get<std::string>());
    }
    return list;
}

static std::optional<std::map<std::string, std::string>> asTextMap(const json& v) {
    // Likewise, one non-string value rejects the whole map.
    if (!v.is_object()) return std::nullopt;
    std::map<std::string, std::string> map;
    for (const auto& [name, item] : v.items()) {
        if (!item.is_string()) return std::nullopt;
        map.emplace(name, item.get<std::string>());
    }
    return map;
}

// A required getter returns the fallback both when its own read fails and when an earlier read
// already did, so its value means nothing until ok() is checked.
std::string JsonReader::text(std::string_view key) { return read<std::string>(key, true, asText).value_or(""); }
std::optional<std::string> JsonReader::optionalText(std::string_view key) {
    return read<std::string>(key, false, asText);
}
bool JsonReader::flag(std::string_view key) { return read<bool>(key, true, asFlag).value_or(false); }
std::optional<bool> JsonReader::optionalFlag(std::string_view key) { return read<bool>(key, false, asFlag); }
std::int64_t JsonReader::int64(std::string_view key) { return read<std::int64_t>(key, true, wholeInt64).value_or(0); }
std::optional<std::int64_t> JsonReader::optionalInt64(std::string_view key) {
    return read<std::int64_t>(key, false, wholeInt64);
}
std::optional<std::uint64_t> JsonReader::optionalUInt64(std::string_view key) {
    return read<std::uint64_t>(key, false, asUInt64);
}
double JsonReader::number(std::string_view key) { return read<double>(key, true, asNumber).value_or(0); }
Uuid JsonReader::uuid(std::string_view key) { return read<Uuid>(key, true, asUuid).value_or(Uuid{}); }
std::optional<Uuid> JsonReader::optionalUuid(std::string_view key) { return read<Uuid>(key, false, asUuid); }
Date JsonReader::isoDate(std::string_view key) { return read<Date>(key, true, asIsoDate).value_or(Date{}); }
std::optional<Date> JsonReader::optionalIsoDate(std::string_view key) {
    return read<Date>(key, false, asIsoDate);
}
Bytes JsonReader::base64(std::string_view key) { return read<Bytes>(key, true, asBase64).value_or(Bytes{}); }
std::optional<Bytes> JsonReader::optionalBase64(std::string_view key) { return read<Bytes>(key, false, asBase64); }
FileURL JsonReader::fileURL(std::string_view key) {
    return read<FileURL>(key, true, asFileURL).value_or(FileURL{});
}
std::optional<FileURL> JsonReader::optionalFileURL(std::string_view key) {
    return read<FileURL>(key, false, asFileURL);
}
std::vector<std::string> JsonReader::textList(std::string_view key) {
    return read<std::vector<std::string>>(key, true, asTextList).value_or(std::vector<std::string>{});
}
std::map<std::string, std::string> JsonReader::textMap(std::string_view key) {
    return read<std::map<std::string, std::string>>(key, true, asTextMap).value_or(std::map<std::string, std::string>{});
}

}  // namespace dorvane
