/*
 * Gives every window test a private environment and checks on rendered pictures. runUiTests picks
 * the offscreen platform unless one is set, points the home variables at a TemporaryUiHome, builds
 * the QApplication, calls the install hooks of PopoverAccessible and ReturnKeyFilter, sets icons,
 * font and theme, then runs GoogleTest. The theme controller is shared through theme(); when this
 * code creates it, gTheme owns it and drops it before the application goes. snapshot renders
 * through that controller in both appearances and judges the pictures with meanLuminance and
 * isBlank, while drawnContrast and rectIn let tests measure contrast inside them.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QWidget>

#include <filesystem>

#include "ColorContrast.h"
#include "IconProvider.h"
#include "PopoverAccessible.h"
#include "ReturnKeyFilter.h"
#include "SettingsStore.h"
#include "ThemeController.h"

namespace dorvane::test {

namespace {

// Every variable the constructor overrides and the destructor restores; a name added here is saved
// and restored but keeps its old value unless the constructor also sets it.
const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

// Holds the controller only when theme() had to create one; runUiTests resets it inside the
// QApplication's scope, so the controller is destroyed before the application.
std::unique_ptr<ThemeController> gTheme;

}  // namespace

TemporaryUiHome::TemporaryUiHome()
    : dir_(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/dorvane-ui-tests-XXXXXX"))) {
    // Each variable's state is recorded before any is overwritten; an unset variable is kept as an
    // empty optional so the destructor can unset it again, which differs from restoring an empty
    // value.
    for (const char* name : kVariables) {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
        saved_.append({QByteArray(name), old});
    }
    const QByteArray root = dir_->path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    qputenv("XDG_RUNTIME_DIR", root + "/run");
    qputenv("TMPDIR", root + "/tmp");
    // Creates every folder the variables name, so code under test can write there at once.
    for (const char* sub : {"/.config", "/.local/share", "/.cache", "/.local/state", "/run", "/tmp"})
        QDir().mkpath(dir_->path() + QLatin1String(sub));
    // The runtime folder is readable, writable and searchable by its owner alone, the mode the XDG
    // base directory rules ask of XDG_RUNTIME_DIR.
    QFile::setPermissions(dir_->path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
}

TemporaryUiHome::~TemporaryUiHome() {
    for (const auto& [name, value] : saved_) {
        if (value) qputenv(name.constData(), *value);
        else qunsetenv(name.constData());
    }
    // By the bytes of the names: QTemporaryDir cannot remove a name that is
    // not UTF-8 and would leave the whole folder behind.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(dir_->path()).toStdString(), ignored);
}

QString TemporaryUiHome::configHome() const { return path() + QStringLiteral("/.config"); }
QString TemporaryUiHome::dataHome() const { return path() + QStringLiteral("/.local/share"); }

void setUpIcons() { IconProvider::setUp(); }

void useFixedFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

ThemeController& theme() {
    // An existing controller is reused so tests and application share one; only when none exists
    // is one made here.
    if (ThemeController* existing = ThemeController::instance()) return *existing;
    gTheme = std::make_unique<ThemeController>(false);
    return *gTheme;
}

int runUiTests(int argc, char** argv) {
    // An explicit QT_QPA_PLATFORM wins; only an unset or empty one becomes offscreen, and it has
    // to be set before the QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set up before the QApplication so everything it opens sees the temporary folders, and
    // destroyed after the application's scope ends, so the folders are removed only once the
    // application is gone.
    TemporaryUiHome home;
    int result = 0;
    {
        QApplication app(argc, argv);
        PopoverAccessible::install();
        kit::ReturnKeyFilter::install();  // as the program does
        setUpIcons();
        useFixedFont();
        // Creates the shared controller before any test runs, so every test finds the same
        // instance.
        theme();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        gTheme.reset();
        // Written now, into the home that is removed next, not at exit.
        SettingsStore::standard().sync();
    }
    return result;
}

QString snapshotDirectory() { return QStringLiteral(DORVANE_SNAPSHOT_DIR); }

double meanLuminance(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // An image without pixels gives 0 instead of dividing by zero.
    if (rgb.isNull() || rgb.width() == 0 || rgb.height() == 0) return 0;
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // qGray folds each pixel into one 0..255 value, so the mean stays on that scale; a 2x1
        // image of black and white gives (0 + 255) / 2 = 127.5.
        for (int x = 0; x < rgb.width(); ++x) sum += qGray(line[x]);
    }
    return sum / (double(rgb.width()) * rgb.height());
}

bool isBlank(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return true;
    // Every pixel is compared with the top-left one; one differing pixel makes the image not
    // blank.
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (line[x] != first) return false;
    }
    return true;
}

double drawnContrast(const QImage& image, const QRect& area) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect clipped = area.intersected(rgb.rect());
    // An area wholly outside the image, or a null image, has nothing drawn: ratio 1.
    if (clipped.isEmpty()) return 1;
    QHash<QRgb, int> counts;
    // Bounds are inclusive because QRect's bottom() and right() name the last row and column.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) ++counts[rgb.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // Starting from 1, the lowest possible ratio, the result is the largest ratio to the
    // background; a white area with a few black pixels gives 21.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, kit::contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

QRect rectIn(const QWidget* root, const QWidget* widget) {
    return {widget->mapTo(root, QPoint(0, 0)), widget->size()};
}

Snapshot snapshot(QWidget* widget, const QString& name, QSize size) {
    Snapshot result;
    ThemeController& controller = theme();
    // Kept so the calling test continues in the appearance it had.
    const AppAppearanceMode before = controller.appearance();
    if (size.isValid()) widget->resize(size);
    if (!widget->isVisible()) widget->show();
    QDir().mkpath(snapshotDirectory());
    // processEvents before repaint lets the change of appearance reach the widget before it is
    // grabbed.
    auto render = [&](AppAppearanceMode mode, QImage& image, QString& path, const char* suffix) {
        controller.setAppearance(mode);
        QApplication::processEvents();
        widget->repaint();
        image = widget->grab().toImage();
        path = QDir(snapshotDirectory()).filePath(name + QLatin1String(suffix));
        // A failed write records a failure, yet the image is still returned and checked below.
        if (!image.save(path)) ADD_FAILURE() << "could not write " << path.toStdString();
    };
    render(AppAppearanceMode::light, result.light, result.lightPath, "-light.png");
    render(AppAppearanceMode::dark, result.dark, result.darkPath, "-dark.png");
    controller.setAppearance(before);
    QApplication::processEvents();
    result.lightLuminance = meanLuminance(result.light);
    result.darkLuminance = meanLuminance(result.dark);
    EXPECT_FALSE(isBlank(result.light)) << name.toStdString() << ": light snapshot is blank";
    EXPECT_FALSE(isBlank(result.dark)) << name.toStdString() << ": dark snapshot is blank";
    // Dark must be strictly darker: equal means also fail.
    EXPECT_LT(result.darkLuminance, result.lightLuminance) << name.toStdString() << ": dark is not darker";
    return result;
}

}  // namespace dorvane::test
