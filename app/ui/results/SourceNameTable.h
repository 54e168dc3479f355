#pragma once
// Display names of sources, as the results view shows them: the name of the
// source in its authorization state first, else the name in the source list,
// else "Unknown source". Built once per change of the model's sources.
#include <unordered_map>

#include <QString>

#include "ScanSource.h"
#include "Uuid.h"

namespace dorvane {

class SourceNameTable {
public:
    // A name from the source list; never replaces a name added by
    // addAuthorizedSource(), nor an earlier entry of the list.
    void addListedSource(const ScanSource& source);
    // The name of the source in an authorization state; wins over the list.
    void addAuthorizedSource(const Uuid& id, const ScanSource& source);

    QString name(const Uuid& id) const;
    static QString unknownSourceName();

private:
    std::unordered_map<Uuid, QString> authorized_;
    std::unordered_map<Uuid, QString> listed_;
};

}  // namespace dorvane
