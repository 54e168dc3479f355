#pragma once
// The main window's sidebar: the authorized sources, one row each, with the
// info popover in the section header and a bottom bar to add sources and
// re-authorize the ones that need it.
//
// It owns the window's sidebar view state (the selection and the size of
// each source) and nothing of the model: setStates() shows the model's list
// and every action goes out through a signal. Rows are kept by source id and
// updated in place, so a republished list creates rows only for sources that
// are new. Main thread only.
#include <map>
#include <optional>
#include <vector>

#include <QWidget>

#include "ScanSource.h"
#include "SourceSize.h"
#include "SourcesSidebarRules.h"
#include "Uuid.h"

class QVBoxLayout;

namespace dorvane {

class GlassButton;
class InfoButton;
class SourceRow;

class SourcesSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 300;

    explicit SourcesSidebar(QWidget* parent = nullptr);

    // Shows the list in its order; returns the ids of rows that appeared.
    std::vector<Uuid> setStates(const std::vector<SourceAuthorizationState>& states);
    const std::vector<SourceAuthorizationState>& states() const { return states_; }
    // Stores a measured size; it stays until the next one for the source
    // (also after the source is gone).
    void setSourceSize(const Uuid& sourceID, const SourceSize& size);
    const std::map<Uuid, SourceSize>& sizes() const { return sizes_; }

    const std::optional<Uuid>& selectedSourceID() const { return selected_; }
    void selectSource(const Uuid& sourceID);
    ReauthorizeButton reauthorizeButton() const { return bottomReauthorizeButton(states_, selected_); }

    SourceRow* row(const Uuid& sourceID) const;
    InfoButton* infoButton() const { return info_; }

signals:
    void addSourceRequested();
    void includeInScansRequested(const dorvane::Uuid& sourceID, bool included);
    void reauthorizeRequested(const dorvane::Uuid& sourceID);
    void revealRequested(const dorvane::Uuid& sourceID);
    void removeRequested(const dorvane::Uuid& sourceID);
    // "Show Full Path": the alert's title and message.
    void pathAlertRequested(const QString& title, const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SourceRow* makeRow(const SourceAuthorizationState& state);
    void updateRowSubtitle(SourceRow* row);
    void updateSelection();
    void updateReauthorizeButton();

    std::vector<SourceAuthorizationState> states_;
    std::map<Uuid, SourceRow*> rows_;
    std::map<Uuid, SourceSize> sizes_;
    std::optional<Uuid> selected_;

    InfoButton* info_;
    QVBoxLayout* rowsLayout_;
    GlassButton* addButton_;
    GlassButton* reauthorizeButton_;
};

}  // namespace dorvane
