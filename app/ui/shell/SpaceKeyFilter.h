#pragma once
// The one handler of the Space key as "Quick Look": an application event
// filter that posts `quickLookRequested` once per press and takes the key.
// It lets Space through (posting nothing) when the press repeats, carries a
// modifier, happens under a modal window or an open popup, in the preview
// panel (where Space closes the panel), or while the focus is on a control
// that uses Space itself: text inputs, buttons, check boxes, combo boxes and
// spin boxes.
#include <QObject>

class QWidget;

namespace dorvane {

class SpaceKeyFilter : public QObject {
    Q_OBJECT

public:
    explicit SpaceKeyFilter(QObject* parent = nullptr);
    // Installs the filter on the application (once).
    static SpaceKeyFilter* install();

    // Whether a Space press with focus on `focus` (may be null) belongs to the
    // control rather than to Quick Look.
    static bool focusUsesSpace(const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace dorvane
