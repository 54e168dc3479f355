/*
 * Converts a LastTrashAction to and from one compact JSON object. The encoder writes each record's
 * original and Trash URLs only, leaving out its kind, size and pending flag. The decoder rejects
 * the whole action when any required field or any record is malformed.
 */
#include "LastTrashAction.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "JsonReader.h"
#include "JsonText.h"

namespace dorvane {

std::string encodeLastTrashAction(const LastTrashAction& action) {
    nlohmann::json records = nlohmann::json::array();
    for (const auto& record : action.movedToTrash) {
        nlohmann::json object = {{"originalURL", record.originalURL.absoluteString()}};
        // A record without a Trash URL has no "trashURL" key at all, rather than a null one.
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
    return dumpCompact(object);
}

std::optional<LastTrashAction> decodeLastTrashAction(std::string_view text) {
    // Parsing without exceptions turns text that is not JSON into a discarded value instead of
    // throwing.
    const auto root = nlohmann::json::parse(text, nullptr, false);
    JsonReader reader(root);
    LastTrashAction action;
    action.id = reader.uuid("id");
    action.date = reader.isoDate("date");
    action.attemptedCount = reader.int64("attemptedCount");
    action.failedCount = reader.int64("failedCount");
    // The four required fields are read first and checked together before the optional ones.
    if (!reader.ok()) return std::nullopt;
    if (const auto bytes = root.find("movedBytes"); bytes != root.end() && !bytes->is_null()) {
        if (!bytes->is_number_integer()) return std::nullopt;
        // A count beyond the signed range saturates; it never wraps negative.
        action.movedBytes = bytes->is_number_unsigned() &&
                                    bytes->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                                ? INT64_MAX
                                : bytes->get<std::int64_t>();
    }
    const auto records = root.find("movedToTrash");
    if (records == root.end() || !records->is_array()) return std::nullopt;
    for (const auto& item : *records) {
        JsonReader record(item);
        TrashedFileRecord moved{record.fileURL("originalURL"), record.optionalFileURL("trashURL")};
        // A single bad record drops the whole action, not just that entry.
        if (!record.ok()) return std::nullopt;
        action.movedToTrash.push_back(std::move(moved));
    }
    return action;
}

}  // namespace dorvane
