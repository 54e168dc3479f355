#include "LastTrashAction.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "JsonReader.h"
#include "JsonText.h"

namespace dorvane {

namespace {

constexpr std::array<const char*, 4> kKindNames{"file", "folder", "link", "other"};

std::optional<TrashedItemKind> kindNamed(const std::string& name) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (name == kKindNames[i]) return static_cast<TrashedItemKind>(i);
    return std::nullopt;
}

// A folder's marks, as a Trash folder's identity, its "files" and an
// item's folder are written.
void writeMarks(nlohmann::json& object, const FolderMarks& marks) {
    object["inode"] = marks.inode;
    if (marks.birth) object["birth"] = *marks.birth;
    if (marks.generation) object["generation"] = *marks.generation;
}

// The marks `reader` holds; none where it has no inode or a generation
// past 32 bits (whether the rest read, reader.ok() tells).
std::optional<FolderMarks> readMarks(JsonReader& reader) {
    const auto inode = reader.optionalUInt64("inode");
    const auto birth = reader.optionalInt64("birth");
    const auto generation = reader.optionalUInt64("generation");
    if (!inode || (generation && *generation > UINT32_MAX)) return std::nullopt;
    return FolderMarks{*inode, birth,
                       generation ? std::optional(static_cast<std::uint32_t>(*generation)) : std::nullopt};
}

}  // namespace

TrashedItemKind trashedItemKind(unsigned mode) {
    if (S_ISREG(mode)) return TrashedItemKind::file;
    if (S_ISDIR(mode)) return TrashedItemKind::folder;
    if (S_ISLNK(mode)) return TrashedItemKind::link;
    return TrashedItemKind::other;
}

std::optional<std::int64_t> trashedItemSize(unsigned mode, std::int64_t size) {
    if (S_ISDIR(mode)) return std::nullopt;  // a folder's size says nothing of what it holds
    return size;
}

std::string encodeLastTrashAction(const LastTrashAction& action) {
    nlohmann::json records = nlohmann::json::array();
    for (const auto& record : action.movedToTrash) {
        nlohmann::json object = {{"originalURL", record.originalURL.absoluteString()}};
        if (record.trashURL) object["trashURL"] = record.trashURL->absoluteString();
        if (record.kind) object["kind"] = kKindNames[static_cast<std::size_t>(*record.kind)];
        if (record.size) object["size"] = *record.size;
        if (record.pending) object["pending"] = true;
        if (record.device) object["device"] = *record.device;
        if (record.inode) object["inode"] = *record.inode;
        if (record.birth) object["birth"] = *record.birth;
        if (record.generation) object["generation"] = *record.generation;
        if (record.restoring) object["restoring"] = true;
        if (record.folder) {
            nlohmann::json marks = nlohmann::json::object();
            writeMarks(marks, *record.folder);
            object["folder"] = std::move(marks);
        }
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
    if (!action.trashVolumes.empty()) {
        nlohmann::json volumes = nlohmann::json::array();
        for (const auto& [folder, volume] : action.trashVolumes)
            volumes.push_back({{"trashFolderURL", FileURL(folder).absoluteString()}, {"volume", volume}});
        object["trashVolumes"] = std::move(volumes);
    }
    if (!action.trashFolders.empty()) {
        nlohmann::json folders = nlohmann::json::array();
        for (const auto& [folder, identity] : action.trashFolders) {
            nlohmann::json entry = {{"trashFolderURL", FileURL(folder).absoluteString()}};
            writeMarks(entry, identity);
            if (const auto& files = identity.files) {
                nlohmann::json marks = nlohmann::json::object();
                writeMarks(marks, *files);
                entry["files"] = std::move(marks);
            }
            folders.push_back(std::move(entry));
        }
        object["trashFolders"] = std::move(folders);
    }
    if (action.trashInfoDates)
        object["trashInfoDates"] = {{"first", action.trashInfoDates->first}, {"last", action.trashInfoDates->second}};
    return dumpCompact(object);
}

std::optional<LastTrashAction> decodeLastTrashAction(std::string_view text) {
    const auto root = nlohmann::json::parse(text, nullptr, false);
    JsonReader reader(root);
    LastTrashAction action;
    action.id = reader.uuid("id");
    action.date = reader.isoDate("date");
    action.attemptedCount = reader.int64("attemptedCount");
    action.failedCount = reader.int64("failedCount");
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
        if (const auto kind = record.optionalText("kind")) {
            moved.kind = kindNamed(*kind);
            if (!moved.kind) return std::nullopt;
        }
        moved.size = record.optionalInt64("size");
        moved.pending = record.optionalFlag("pending").value_or(false);
        moved.device = record.optionalUInt64("device");
        moved.inode = record.optionalUInt64("inode");
        moved.birth = record.optionalInt64("birth");
        // A generation that is no whole number from 0 to 2^32 - 1 (a later
        // version's, a hand edit: past 64 bits, a fraction, a string, any
        // other value) is dropped alone: the item is then judged by its
        // kind and size, and the rest of the run still reads.
        if (const auto generation = item.find("generation"); generation != item.end()) {
            if (generation->is_number_unsigned() && generation->get<std::uint64_t>() <= UINT32_MAX)
                moved.generation = static_cast<std::uint32_t>(generation->get<std::uint64_t>());
        }
        moved.restoring = record.optionalFlag("restoring").value_or(false);
        // Only a way to know the item's folder again: marks that do not
        // read are dropped alone, and the folder judged as in a record
        // without them.
        if (const auto folder = item.find("folder"); folder != item.end() && folder->is_object()) {
            JsonReader marks(*folder);
            const auto read = readMarks(marks);
            if (marks.ok() && read) moved.folder = read;
        }
        if (!record.ok() || moved.device.has_value() != moved.inode.has_value()) return std::nullopt;
        action.movedToTrash.push_back(std::move(moved));
    }
    if (const auto volumes = root.find("trashVolumes"); volumes != root.end() && !volumes->is_null()) {
        if (!volumes->is_array()) return std::nullopt;
        for (const auto& item : *volumes) {
            JsonReader entry(item);
            const FileURL folder = entry.fileURL("trashFolderURL");
            const std::string volume = entry.text("volume");
            if (!entry.ok() || volume.empty()) return std::nullopt;
            action.trashVolumes[folder.path()] = volume;
        }
    }
    // Only a way to know a Trash folder again: an entry that does not read
    // is dropped alone, and its folder judged as in a record without one.
    if (const auto folders = root.find("trashFolders"); folders != root.end() && folders->is_array()) {
        for (const auto& item : *folders) {
            JsonReader entry(item);
            const FileURL folder = entry.fileURL("trashFolderURL");
            const auto marks = readMarks(entry);
            if (!entry.ok() || !marks) continue;
            TrashFolderIdentity identity{*marks, std::nullopt};
            // Its "files": marks that do not read drop the entry, as a
            // folder known without its "files" is judged by another rule.
            if (const auto files = item.find("files"); files != item.end() && !files->is_null()) {
                JsonReader filesReader(*files);
                const auto filesMarks = readMarks(filesReader);
                if (!files->is_object() || !filesReader.ok() || !filesMarks) continue;
                identity.files = filesMarks;
            }
            action.trashFolders[folder.path()] = identity;
        }
    }
    // Only an aid to knowing the run's own labels: dates that do not read
    // are left out, not a reason to refuse the record.
    if (const auto dates = root.find("trashInfoDates"); dates != root.end() && dates->is_object()) {
        const auto first = dates->find("first"), last = dates->find("last");
        if (first != dates->end() && first->is_string() && last != dates->end() && last->is_string())
            action.trashInfoDates.emplace(first->get<std::string>(), last->get<std::string>());
    }
    return action;
}

}  // namespace dorvane
