/*
 * Maps a source id to its display text using two maps: authorized names, where a later add
 * replaces an earlier one, and listed names, where the first add for an id wins. `name()` checks
 * the authorized map first.
 */
#include "SourceNameTable.h"

#include "DisplayText.h"

namespace dorvane {

void SourceNameTable::addListedSource(const ScanSource& source) {
    // `try_emplace` leaves an existing entry for the id untouched.
    listed_.try_emplace(source.id, displayText(source.displayName));
}

void SourceNameTable::addAuthorizedSource(const Uuid& id, const ScanSource& source) {
    // `insert_or_assign` replaces any earlier authorized name for the id.
    authorized_.insert_or_assign(id, displayText(source.displayName));
}

QString SourceNameTable::name(const Uuid& id) const {
    if (const auto it = authorized_.find(id); it != authorized_.end()) return it->second;
    if (const auto it = listed_.find(id); it != listed_.end()) return it->second;
    return unknownSourceName();
}

QString SourceNameTable::unknownSourceName() { return QStringLiteral("Unknown source"); }

}  // namespace dorvane
