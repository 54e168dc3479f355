#include "LastTrashAction.h"

#include <nlohmann/json.hpp>

namespace dorvane {

std::string encodeLastTrashAction(const LastTrashAction& action) {
    nlohmann::json records = nlohmann::json::array();
    for (const auto& record : action.movedToTrash) {
        nlohmann::json object = {{"originalURL", record.originalURL.absoluteString()}};
        if (record.trashURL) object["trashURL"] = record.trashURL->absoluteString();
        records.push_back(std::move(object));
    }
    nlohmann::json object = {
        {"id", action.id.toString()},
        {"date", action.date.iso8601()},
        {"attemptedCount", action.attemptedCount},
        {"failedCount", action.failedCount},
        {"movedToTrash", std::move(records)},
    };
    if (action.movedBytes) object["movedBytes"] = *action.movedBytes;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<LastTrashAction> decodeLastTrashAction(std::string_view text) {
    const auto root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) return std::nullopt;
    auto field = [&](const nlohmann::json& object, const char* key) -> const nlohmann::json* {
        const auto it = object.find(key);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    };
    auto url = [&](const nlohmann::json* value) -> std::optional<FileURL> {
        if (!value || !value->is_string()) return std::nullopt;
        return FileURL::fromString(value->get_ref<const std::string&>());
    };

    const auto* id = field(root, "id");
    const auto* date = field(root, "date");
    const auto* attempted = field(root, "attemptedCount");
    const auto* failed = field(root, "failedCount");
    const auto* moved = field(root, "movedToTrash");
    const auto* bytes = field(root, "movedBytes");
    if (!id || !id->is_string() || !date || !date->is_string() || !attempted || !attempted->is_number_integer() ||
        !failed || !failed->is_number_integer() || !moved || !moved->is_array() ||
        (bytes && !bytes->is_number_integer()))
        return std::nullopt;

    LastTrashAction action;
    const auto parsedID = Uuid::parse(id->get_ref<const std::string&>());
    const auto parsedDate = Date::parseIso8601(date->get_ref<const std::string&>());
    if (!parsedID || !parsedDate) return std::nullopt;
    action.id = *parsedID;
    action.date = *parsedDate;
    action.attemptedCount = attempted->get<std::int64_t>();
    action.failedCount = failed->get<std::int64_t>();
    if (bytes) action.movedBytes = bytes->get<std::int64_t>();
    for (const auto& item : *moved) {
        if (!item.is_object()) return std::nullopt;
        const auto original = url(field(item, "originalURL"));
        const auto* trash = field(item, "trashURL");
        const auto trashURL = url(trash);
        if (!original || (trash && !trashURL)) return std::nullopt;
        action.movedToTrash.push_back({*original, trashURL});
    }
    return action;
}

}  // namespace dorvane
