#include "AboutView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "AppIdentity.h"
#include "AppVersion.h"
#include "GlassButton.h"
#include "KitColors.h"
#include "LogsWidgets.h"
#include "TextStyles.h"

namespace dorvane {

namespace {
constexpr QSize kMinimumSize{460, 320};
constexpr int kIconSize = 80;     // the application's icon
constexpr int kSymbolSize = 64;   // the symbol without one
constexpr int kHeaderSpacing = 20;
constexpr int kDescriptionInset = 20;

// An empty value shows as an em dash; for example, an empty build number gives "Version <version>
// (—)".
QString orDash(const QString& value) { return value.isEmpty() ? QStringLiteral("\u2014") : value; }
}  // namespace

AboutInfo AboutInfo::current() {
    return {QCoreApplication::applicationVersion(), QString::fromUtf8(identity::kBuildNumber),
            QString::fromUtf8(identity::kCopyright)};
}

QString aboutVersionLine(const AboutInfo& info) {
    // The two-argument arg fills %1 and %2 in one pass, so a percent sign inside the version is
    // never read as a placeholder.
    return QStringLiteral("Version %1 (%2)").arg(orDash(info.version), orDash(info.buildNumber));
}

AboutView::AboutView(const AboutInfo& info, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutView"));
    setMinimumSize(kMinimumSize);
    auto* column = new QVBoxLayout(this);
    // The outer column has no margins or spacing; the header and button rows set their own.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(28, 28, 28, 20);
    header->setSpacing(kHeaderSpacing);
    const QIcon appIcon = QGuiApplication::windowIcon();
    if (!appIcon.isNull()) {
        auto* icon = new QLabel(this);
        // The pixmap is requested at the widget's device pixel ratio so the icon stays sharp on
        // scaled screens.
        icon->setPixmap(appIcon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
        icon_ = icon;
    } else {
        // Without a window icon, a secondary-tone symbol takes the icon's place and slot.
        icon_ = new SymbolView(QStringLiteral("doc.on.doc.fill"), kSymbolSize, kit::LabelTone::secondary, this);
    }
    icon_->setObjectName(QStringLiteral("aboutIcon"));
    header->addWidget(icon_, 0, Qt::AlignHCenter);
    auto* name = kit::makeLabel(QString::fromUtf8(identity::kDisplayName), kit::TextStyle::title2, QFont::Bold,
                                kit::LabelTone::primary, this);
    name->setObjectName(QStringLiteral("aboutName"));
    header->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = kit::makeLabel(aboutVersionLine(info), kit::TextStyle::caption, kit::LabelTone::secondary, this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    header->addWidget(version, 0, Qt::AlignHCenter);
    if (!info.copyright.isEmpty()) {  // no line and no gap without one
        auto* copyright = kit::makeLabel(info.copyright, kit::TextStyle::caption, kit::LabelTone::secondary, this);
        copyright->setObjectName(QStringLiteral("aboutCopyright"));
        header->addWidget(copyright, 0, Qt::AlignHCenter);
    }
    auto* description = wrappingLabel(QStringLiteral("A Linux desktop duplicate file cleaner that only flags "
                                                     "byte-for-byte identical files and always moves them to the "
                                                     "system Trash."),
                                      kit::TextStyle::caption, QFont::Normal, kit::LabelTone::secondary, this);
    description->setObjectName(QStringLiteral("aboutDescription"));
    description->setAlignment(Qt::AlignHCenter);
    // Side insets narrow the wrapped description within the header.
    description->setContentsMargins(kDescriptionInset, 8, kDescriptionInset, 0);
    header->addWidget(description);
    column->addLayout(header);
    // The stretch takes the spare height, holding the header at the top and the buttons at the
    // bottom.
    column->addStretch(1);

    column->addWidget(new DividerLine(this));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 14, 20, 14);
    buttons->addStretch(1);
    ok_ = new GlassButton(QStringLiteral("OK"), GlassButton::Style::primary, this);
    ok_->setObjectName(QStringLiteral("aboutOKButton"));
    ok_->setDefault(true);
    // Closes the top-level window holding this view, not just the view.
    connect(ok_, &QAbstractButton::clicked, this, [this] { window()->close(); });
    buttons->addWidget(ok_);
    column->addLayout(buttons);

    // Return (and Enter) is the default action anywhere in the window.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        // WindowShortcut lets either key fire while focus is on any widget in the window; each
        // activation calls click(), so the same clicked handler runs as for a mouse press.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, ok_, &QAbstractButton::click);
    }
}

void AboutView::paintEvent(QPaintEvent*) {
    // The ultra-thin material over the window background.
    QPainter painter(this);
    // The material fills the whole view on every paint, under the header and buttons.
    painter.fillRect(rect(), kit::ultraThinMaterial(palette()));
}

}  // namespace dorvane
