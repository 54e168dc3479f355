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

// What a moved item was, as far as the record can tell it apart from another
// item at the same name.
enum class TrashedItemKind { file, folder, link, other };

struct TrashedFileRecord {
    FileURL originalURL;
    std::optional<FileURL> trashURL;  // where it went in the Trash, when known
    // The item as it was when recorded; none in records of older versions.
    std::optional<TrashedItemKind> kind = std::nullopt;
    std::optional<std::int64_t> size = std::nullopt;  // st_size; none for a folder
    // Recorded before its move, which a crash may have stopped: the item may
    // still be at its original place, never having moved.
    bool pending = false;

    friend bool operator==(const TrashedFileRecord&, const TrashedFileRecord&) = default;
};

// The kind and size of the item `st` describes (lstat: a link is a link).
TrashedItemKind trashedItemKind(unsigned mode);
std::optional<std::int64_t> trashedItemSize(unsigned mode, std::int64_t size);

struct LastTrashAction {
    Uuid id = Uuid::generate();
    Date date;
    // While a move runs (its record has pending entries) the counts and
    // movedBytes cover what had moved when it was written: the files reached
    // before its last batch; a finished move counts every file it was given.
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
