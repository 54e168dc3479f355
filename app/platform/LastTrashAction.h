#pragma once
// The last move to the Trash that can still be undone, and its stored form
// under "last_trash_action_v1": one compact JSON object (ISO 8601 dates with
// whole seconds, upper-case UUIDs, URLs as absolute file URL strings).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Date.h"
#include "FileURL.h"
#include "Uuid.h"

namespace dorvane {

struct TrashedFileRecord {
    FileURL originalURL;
    std::optional<FileURL> trashURL;  // where it went in the Trash, when known

    friend bool operator==(const TrashedFileRecord&, const TrashedFileRecord&) = default;
};

struct LastTrashAction {
    Uuid id = Uuid::generate();
    Date date;
    std::int64_t attemptedCount = 0;
    std::int64_t failedCount = 0;  // out of scope or refused
    std::vector<TrashedFileRecord> movedToTrash;  // moved and not yet restored, in the order moved
    std::optional<std::int64_t> movedBytes;       // allocated size measured before the move

    friend bool operator==(const LastTrashAction&, const LastTrashAction&) = default;
};

std::string encodeLastTrashAction(const LastTrashAction& action);
// No value when the text is not JSON, a required key is missing or any value
// is malformed. Unknown keys are ignored; a null optional reads as absent.
std::optional<LastTrashAction> decodeLastTrashAction(std::string_view text);

}  // namespace dorvane
