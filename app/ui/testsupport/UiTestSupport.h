#pragma once
// What every window's tests share: a private HOME with its own XDG folders,
// the icon theme, one fixed font, the theme controller, and `snapshot`, which
// renders a widget light and dark into build/snapshots/NAME-light.png and
// NAME-dark.png and checks that neither is blank and the dark one is darker.
//
// A component's test main is one line:
//     int main(int argc, char** argv) { return dorvane::test::runUiTests(argc, argv); }
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <QList>
#include <QPair>

#include <memory>
#include <optional>

class QWidget;

namespace dorvane {
class ThemeController;
}

namespace dorvane::test {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_STATE_HOME, XDG_RUNTIME_DIR and TMPDIR into a fresh temporary folder
// for the object's lifetime (the old values come back afterwards, and the
// folder goes with all it holds).
class TemporaryUiHome {
public:
    TemporaryUiHome();
    ~TemporaryUiHome();
    TemporaryUiHome(const TemporaryUiHome&) = delete;
    TemporaryUiHome& operator=(const TemporaryUiHome&) = delete;

    QString path() const { return dir_->path(); }
    QString configHome() const;
    QString dataHome() const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved_;
};

// The Adwaita icons from $XDG_DATA_DIRS.
void setUpIcons();
// DejaVu Sans at 13 pixels for the application, so text measures the same
// on every machine.
void useFixedFont();
// The application's theme controller, created on first use without the
// desktop portal (tests decide light and dark).
ThemeController& theme();

// Offscreen platform, a temporary home, QApplication, icons, font and theme,
// then every GoogleTest test.
int runUiTests(int argc, char** argv);

// Folder of the snapshots: <build>/snapshots.
QString snapshotDirectory();

struct Snapshot {
    QImage light;
    QImage dark;
    QString lightPath;
    QString darkPath;
    double lightLuminance = 0;  // mean, 0..255
    double darkLuminance = 0;
};
// Renders `widget` (resized to `size` when given, shown if hidden) in the
// light and then the dark appearance, writes both PNGs and records a test
// failure when one is blank or the dark one is not darker. The appearance
// in force before is restored.
Snapshot snapshot(QWidget* widget, const QString& name, QSize size = {});

// Mean luminance and whether an image is blank (one colour throughout).
double meanLuminance(const QImage& image);
bool isBlank(const QImage& image);

// The contrast of what is drawn in `area` of `image` (in the image's device
// pixels): the WCAG ratio between the area's most common colour (taken as its
// background) and the pixel that contrasts most with it (the core of a glyph
// or of an edge). 1 for an area of one colour. Anti-aliasing only lowers
// it, so a pass here is a pass for the colours drawn.
double drawnContrast(const QImage& image, const QRect& area);
// The rectangle of `widget` within the snapshot image of `root`.
QRect rectIn(const QWidget* root, const QWidget* widget);

}  // namespace dorvane::test
