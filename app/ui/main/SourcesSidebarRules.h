#pragma once
// The sidebar's derived texts, as plain functions over the model's list of
// source states (in list order) and the window's view state.
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "DisplayText.h"
#include "ScanSource.h"
#include "SourceSize.h"
#include "Uuid.h"

namespace dorvane {

struct ReauthorizeButton {
    QString title;
    std::optional<Uuid> target;  // none: the button is disabled

    friend bool operator==(const ReauthorizeButton&, const ReauthorizeButton&) = default;
};

// The selected source when it is not ready; else the first of the sources
// that are not ready, named by their count; else "Re-authorize", disabled.
ReauthorizeButton bottomReauthorizeButton(const std::vector<SourceAuthorizationState>& states,
                                          const std::optional<Uuid>& selectedSourceID);

// The status message, then " · " and the size when one is known: used and
// total for a volume with a capacity, else the total (also 0 bytes).
QString sourceSubtitle(const SourceAuthorizationState& state, const std::map<Uuid, SourceSize>& sizes);

// The path alert's message: the resolved path, else the last resolved path,
// else "Path unavailable".
QString fullPathText(const SourceAuthorizationState& state);

// The first item of a row's context menu.
QString includeToggleTitle(bool includedInScans);

}  // namespace dorvane
