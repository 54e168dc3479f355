#pragma once
// The one writer of the application's style, palette and accent. Every
// window, dialog and later window takes both from the application palette:
// Fusion with our own light and dark palettes, the accent in Highlight and
// Link. "system" appearance follows the desktop portal's colour scheme
// (org.freedesktop.appearance color-scheme, 1 = dark) and, without a portal,
// whether the palette the platform gave at start-up was dark.
//
// Main thread only. Create it once, after the QApplication; it captures the
// platform's palette and highlight colour (the system accent) before it sets
// its own.
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

#include "SettingsEnumerations.h"

class QDBusVariant;

namespace dorvane {

class ThemeController : public QObject {
    Q_OBJECT

public:
    // Captures the platform palette, sets Fusion and applies the light or dark
    // palette with the system accent. `watchPortal` asks the desktop portal
    // for its colour scheme (asynchronously; no bus is no error).
    explicit ThemeController(bool watchPortal = true, QObject* parent = nullptr);
    ~ThemeController() override;

    // The living controller, or null.
    static ThemeController* instance();

    AppAppearanceMode appearance() const { return appearance_; }
    AccentColorOption accent() const { return accent_; }
    void setAppearance(AppAppearanceMode mode);
    void setAccent(AccentColorOption option);
    // The stored texts of "appearance_mode_v1" and "accent_color_v1"; a text
    // that names no case counts as "system".
    void applyStoredTexts(const QString& appearanceText, const QString& accentText);

    // Whether the dark palette is in use.
    bool isDark() const;
    // The accent in use (`colorFor(accent())`).
    QColor accentColor() const;
    // The accent option as the primary button reads it: absent for `system`.
    std::optional<AccentColorOption> accentColorOption() const;
    // The platform's highlight colour captured before our palette was set.
    QColor systemAccentColor() const { return systemAccent_; }
    // An option's colour; `system` gives the captured platform colour.
    QColor colorFor(AccentColorOption option) const;

    // The desktop's preference: dark, light, or unknown (no portal).
    std::optional<bool> systemPrefersDark() const { return systemPrefersDark_; }
    // The portal's color-scheme value (0 none, 1 dark, 2 light). Public so a
    // test can play the portal.
    void setPortalColorScheme(uint value);
    void clearPortalColorScheme();

    // Our palettes around an accent.
    static QPalette lightPalette(const QColor& accent);
    static QPalette darkPalette(const QColor& accent);

signals:
    // After the application palette changed (appearance, accent or the
    // desktop's scheme).
    void themeChanged();

private slots:
    void portalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void watchPortal();
    void apply();

    QPalette startupPalette_;
    QColor systemAccent_;
    bool startupWasDark_ = false;
    AppAppearanceMode appearance_ = AppAppearanceMode::system;
    AccentColorOption accent_ = AccentColorOption::system;
    std::optional<bool> systemPrefersDark_;
};

}  // namespace dorvane
