#include "LastTrashAction.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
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

// JSON text as dumpCompact writes it (no white space; a text that is not
// plain printable ASCII escaped, and bytes that are not UTF-8 replaced, by
// the same writer), built by its caller in the order the keys of a sorted
// object come in.
class RecordText {
public:
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    RecordText& open(char bracket) {
        text_.push_back(bracket);
        first_ = true;
        return *this;
    }
    RecordText& close(char bracket) {
        text_.push_back(bracket);
        first_ = false;
        return *this;
    }
    // The next element of an array.
    RecordText& element() {
        if (!first_) text_.push_back(',');
        first_ = false;
        return *this;
    }
    // The next key of an object, in the order of a sorted object.
    RecordText& key(std::string_view name) {
        element();
        text_.push_back('"');
        text_.append(name);
        text_.append("\":");
        return *this;
    }
    template <typename Integer>
    RecordText& number(Integer value) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, written.ptr);
        return *this;
    }
    RecordText& flag(bool value) {
        text_.append(value ? "true" : "false");
        return *this;
    }
    RecordText& string(std::string_view value) {
        if (plain(value)) {
            text_.push_back('"');
            text_.append(value);
            text_.push_back('"');
        } else {
            text_.append(dumpCompact(nlohmann::json(std::string(value))));
        }
        return *this;
    }
    // The file URL of `path` (FileURL::absoluteString), as a string.
    RecordText& url(std::string_view path) {
        const std::size_t start = text_.size();
        text_.push_back('"');
        FileURL::appendAbsoluteString(text_, path);
        if (plain(std::string_view(text_).substr(start + 1))) {
            text_.push_back('"');
            return *this;
        }
        const std::string url = text_.substr(start + 1);
        text_.resize(start);
        return string(url);
    }
    std::string take() { return std::move(text_); }

private:
    // Whether `value` goes into the text as it is: printable ASCII, no
    // quote and no backslash.
    static bool plain(std::string_view value) {
        return std::all_of(value.begin(), value.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
        });
    }

    std::string text_;
    bool first_ = true;  // nothing written yet in the object or array open
};

// A folder's marks, as an item's folder and a Trash folder's "files" are
// written (the Trash folder's own, with "files" among them, by its caller).
RecordText& writeMarks(RecordText& text, const FolderMarks& marks) {
    if (marks.birth) text.key("birth").number(*marks.birth);
    if (marks.generation) text.key("generation").number(*marks.generation);
    return text.key("inode").number(marks.inode);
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
    // As dumpCompact writes the JSON object of the run, keys in the order
    // its sorted objects keep them, but written straight rather than
    // through a JSON value: an undo writes what is left of a large run at
    // each of its batches.
    RecordText text;
    // Beyond what a record of plain paths takes: its pages are touched
    // only as far as it is written.
    text.reserve(action.movedToTrash.size() * 512 + 4096);
    text.open('{');
    text.key("attemptedCount").number(action.attemptedCount);
    text.key("date").string(action.date.iso8601());
    text.key("failedCount").number(action.failedCount);
    text.key("id").string(action.id.toString());
    if (action.movedBytes) text.key("movedBytes").number(*action.movedBytes);
    text.key("movedToTrash").open('[');
    for (const auto& record : action.movedToTrash) {
        text.element().open('{');
        if (record.birth) text.key("birth").number(*record.birth);
        if (record.device) text.key("device").number(*record.device);
        if (record.folder) writeMarks(text.key("folder").open('{'), *record.folder).close('}');
        if (record.generation) text.key("generation").number(*record.generation);
        if (record.inode) text.key("inode").number(*record.inode);
        if (record.kind) text.key("kind").string(kKindNames[static_cast<std::size_t>(*record.kind)]);
        text.key("originalURL").url(record.originalURL.path());
        if (record.pending) text.key("pending").flag(true);
        if (record.restoring) text.key("restoring").flag(true);
        if (record.size) text.key("size").number(*record.size);
        if (record.trashURL) text.key("trashURL").url(record.trashURL->path());
        text.close('}');
    }
    text.close(']');
    if (!action.trashFolders.empty()) {
        text.key("trashFolders").open('[');
        for (const auto& [folder, identity] : action.trashFolders) {
            text.element().open('{');
            if (identity.birth) text.key("birth").number(*identity.birth);
            if (const auto& files = identity.files) writeMarks(text.key("files").open('{'), *files).close('}');
            if (identity.generation) text.key("generation").number(*identity.generation);
            text.key("inode").number(identity.inode);
            text.key("trashFolderURL").url(folder);
            text.close('}');
        }
        text.close(']');
    }
    if (action.trashInfoDates) {
        text.key("trashInfoDates").open('{');
        text.key("first").string(action.trashInfoDates->first);
        text.key("last").string(action.trashInfoDates->second);
        text.close('}');
    }
    if (!action.trashVolumes.empty()) {
        text.key("trashVolumes").open('[');
        for (const auto& [folder, volume] : action.trashVolumes) {
            text.element().open('{');
            text.key("trashFolderURL").url(folder);
            text.key("volume").string(volume);
            text.close('}');
        }
        text.close(']');
    }
    text.close('}');
    return text.take();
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
