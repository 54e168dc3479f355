/*
 * Owns the application's look. It records the palette the platform started with, installs a
 * Fusion-based KitStyle, then replaces the application palette with its own light or dark palette
 * built around the chosen accent. The appearance and accent setters, stored texts and the desktop
 * portal's colour-scheme answers all funnel into apply, which rebuilds the palette and emits
 * themeChanged. A single instance registers itself in gInstance for instance(). The constructor
 * reads the platform palette before anything of its own is set, so it must run before other code
 * replaces that palette.
 */
#include "ThemeController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusMessage>
#include <QStyle>
#include <QStyleFactory>

#include "ColorContrast.h"
#include "EnumText.h"
#include "KitColors.h"
#include "KitStyle.h"

namespace dorvane {

namespace {

// Set by the constructor and cleared only by the destructor of that same object.
ThemeController* gInstance = nullptr;

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kPortalInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearanceNamespace[] = "org.freedesktop.appearance";
constexpr char kColorSchemeKey[] = "color-scheme";

// The portal wraps values in variants, sometimes twice.
QVariant unwrap(QVariant value) {
    // Strips one layer of QDBusVariant per pass, so a variant holding a variant holding uint 1
    // ends as plain 1. A value that is not a QDBusVariant passes through unchanged.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

void setDisabled(QPalette& palette, QPalette::ColorRole role, const QColor& color) {
    palette.setColor(QPalette::Disabled, role, color);
}

// The accent's roles: the accent in Highlight, selected text in black or
// white (whichever reads better on it), the links from the accent's tint.
void setAccentRoles(QPalette& p, const QColor& accent, const QColor& link, const QColor& visited) {
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, kit::textColorOn(accent));
    // A disabled selection keeps the accent's hue at alpha 120 of 255.
    setDisabled(p, QPalette::Highlight, QColor(accent.red(), accent.green(), accent.blue(), 120));
    // The link colours are checked against p as it stands, which is why both palette builders call
    // this only after setting their surface roles.
    p.setColor(QPalette::Link, kit::legibleOnTextSurfaces(link, p));
    p.setColor(QPalette::LinkVisited, kit::legibleOnTextSurfaces(visited, p));
}

}  // namespace

// The order matters: the platform palette and its Highlight are captured before apply installs
// ours. Otherwise the system accent would read back our own palette's highlight.
ThemeController::ThemeController(bool watch, QObject* parent) : QObject(parent) {
    Q_ASSERT(!gInstance);
    gInstance = this;
    startupPalette_ = QApplication::palette();
    systemAccent_ = startupPalette_.color(QPalette::Active, QPalette::Highlight);
    // Lightness below 128 counts as dark. A Window of (36, 36, 38) has lightness 37 and counts as
    // dark; (236, 236, 238) counts as light.
    startupWasDark_ = startupPalette_.color(QPalette::Window).lightness() < 128;
    setSystemAccentColor(systemAccent_);  // color(system) answers with it from now on
    // If Fusion cannot be created, the platform style stays and only the palette changes.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(new kit::KitStyle(fusion));
    // The first palette is in place before any portal call is made, so the application has a theme
    // even if the portal never answers.
    apply();
    if (watch) watchPortal();
}

ThemeController::~ThemeController() {
    // Clears the registration only if it is this object's own, leaving another instance's
    // registration alone.
    if (gInstance == this) gInstance = nullptr;
}

ThemeController* ThemeController::instance() { return gInstance; }

void ThemeController::setAppearance(AppAppearanceMode mode) {
    // Repeating the current mode is a no-op: no palette reset and no themeChanged.
    if (mode == appearance_) return;
    appearance_ = mode;
    apply();
}

void ThemeController::setAccent(AccentColorOption option) {
    if (option == accent_) return;
    accent_ = option;
    apply();
}

void ThemeController::applyStoredTexts(const QString& appearanceText, const QString& accentText) {
    // Text that names no case falls back to system; a misspelt appearance text, for example, gives
    // AppAppearanceMode::system.
    const auto mode = fromRawValue<AppAppearanceMode>(appearanceText.toStdString()).value_or(AppAppearanceMode::system);
    const auto option = fromRawValue<AccentColorOption>(accentText.toStdString()).value_or(AccentColorOption::system);
    // Both values change together under one apply, so loading a stored pair emits themeChanged
    // once, not twice.
    if (mode == appearance_ && option == accent_) return;
    appearance_ = mode;
    accent_ = option;
    apply();
}

bool ThemeController::isDark() const {
    switch (appearance_) {
        case AppAppearanceMode::light: return false;
        case AppAppearanceMode::dark: return true;
        case AppAppearanceMode::system: break;
    }
    // In system mode the portal's answer wins when it is known; otherwise the start-up Window's
    // darkness decides.
    return systemPrefersDark_.value_or(startupWasDark_);
}

QColor ThemeController::accentColor() const { return colorFor(accent_); }

std::optional<AccentColorOption> ThemeController::accentColorOption() const {
    if (accent_ == AccentColorOption::system) return std::nullopt;
    return accent_;
}

QColor ThemeController::colorFor(AccentColorOption option) const {
    // The system option returns the platform highlight captured at start-up, not the accent our
    // palette set.
    if (option == AccentColorOption::system) return systemAccent_;
    return color(option);
}

void ThemeController::setPortalColorScheme(uint value) {
    // Maps 1 to dark and 2 to light. 0 and any other value become unknown, which hands the
    // decision back to the start-up palette.
    std::optional<bool> prefersDark;
    if (value == 1) prefersDark = true;
    else if (value == 2) prefersDark = false;
    // 0 ("no preference") leaves the start-up palette in charge.
    if (prefersDark == systemPrefersDark_) return;
    systemPrefersDark_ = prefersDark;
    // The preference is stored even in light or dark mode. It takes effect through isDark once
    // appearance returns to system.
    if (appearance_ == AppAppearanceMode::system) apply();
}

// Resets the preference to unknown, the same as a portal reporting no preference.
void ThemeController::clearPortalColorScheme() { setPortalColorScheme(0); }

void ThemeController::watchPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, the controller silently keeps its start-up decision.
    if (!bus.isConnected()) return;
    // The SettingChanged subscription is made before the initial Read, so a change sent while the
    // read is pending is still heard.
    bus.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath), QLatin1String(kPortalInterface),
                QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                       QLatin1String(kPortalInterface), QStringLiteral("Read"));
    call << QLatin1String(kAppearanceNamespace) << QLatin1String(kColorSchemeKey);
    // The read times out after 2000 ms. The watcher is parented to the controller and deletes
    // itself once finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        // Error replies, timeouts and empty replies leave the current preference as it was.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        bool ok = false;
        // A reply that does not convert to an unsigned number is ignored.
        const uint scheme = unwrap(reply.arguments().first()).toUInt(&ok);
        if (ok) setPortalColorScheme(scheme);
    });
}

void ThemeController::portalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    // The portal signals every setting change; only the appearance namespace's color-scheme key is
    // acted on.
    if (nameSpace != QLatin1String(kAppearanceNamespace) || key != QLatin1String(kColorSchemeKey)) return;
    bool ok = false;
    const uint scheme = unwrap(value.variant()).toUInt(&ok);
    if (ok) setPortalColorScheme(scheme);
}

QPalette ThemeController::lightPalette(const QColor& accent) {
    QPalette p;
    const QColor text(29, 29, 31);
    p.setColor(QPalette::Window, QColor(236, 236, 238));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::AlternateBase, QColor(244, 245, 247));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, QColor(29, 29, 31, 110));
    p.setColor(QPalette::Button, QColor(246, 246, 248));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipBase, QColor(250, 250, 250));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, QColor(255, 255, 255));
    p.setColor(QPalette::Midlight, QColor(226, 226, 230));
    p.setColor(QPalette::Mid, QColor(190, 190, 196));
    p.setColor(QPalette::Dark, QColor(150, 150, 156));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    // Disabled text keeps the text colour at alpha 100 of 255.
    setDisabled(p, QPalette::WindowText, QColor(29, 29, 31, 100));
    setDisabled(p, QPalette::Text, QColor(29, 29, 31, 100));
    setDisabled(p, QPalette::ButtonText, QColor(29, 29, 31, 100));
    setDisabled(p, QPalette::Base, QColor(246, 246, 248));
    setDisabled(p, QPalette::Button, QColor(240, 240, 242));
    // Called last so the link check sees the surfaces set above. Links are the accent with its
    // value divided by 1.08, and visited links divided by 1.25, before any legibility adjustment.
    setAccentRoles(p, accent, accent.darker(108), accent.darker(125));
    return p;
}

QPalette ThemeController::darkPalette(const QColor& accent) {
    QPalette p;
    const QColor text(238, 238, 242);
    p.setColor(QPalette::Window, QColor(36, 36, 38));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(28, 28, 30));
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, QColor(238, 238, 242, 110));
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipBase, QColor(50, 50, 52));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(66, 66, 70));
    p.setColor(QPalette::Mid, QColor(50, 50, 54));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 160));
    setDisabled(p, QPalette::WindowText, QColor(238, 238, 242, 100));
    setDisabled(p, QPalette::Text, QColor(238, 238, 242, 100));
    setDisabled(p, QPalette::ButtonText, QColor(238, 238, 242, 100));
    setDisabled(p, QPalette::Base, QColor(34, 34, 36));
    setDisabled(p, QPalette::Button, QColor(48, 48, 50));
    // The dark palette lightens the links instead: value times 1.2, and times 1.05 for visited
    // links.
    setAccentRoles(p, accent, accent.lighter(120), accent.lighter(105));
    return p;
}

void ThemeController::apply() {
    const QColor accent = accentColor();
    // The whole palette is replaced on every apply; themeChanged follows, so listeners read the
    // new palette.
    QApplication::setPalette(isDark() ? darkPalette(accent) : lightPalette(accent));
    emit themeChanged();
}

}  // namespace dorvane
