// The last cards: Storage, Reset & cleanup (with the cleanup of all app data)
// and About & support.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "AppBuildFeatures.h"
#include "AppDataCleanup.h"
#include "AppIdentity.h"
#include "AppVersion.h"
#include "AppSettings.h"
#include "FolderPicker.h"
#include "GlassButton.h"
#include "GlassCard.h"
#include "LinkButton.h"
#include "SettingsBindings.h"
#include "SettingsConfirmations.h"
#include "SettingsKeys.h"
#include "SettingsLogic.h"
#include "SettingsStore.h"
#include "SettingsView.h"
#include "SettingsWidgets.h"
#include "TextStyles.h"
#include "UrlOpener.h"

namespace dorvane {

using namespace kit;

namespace {

// Starts from the style's usual font so the size and weight stay the same. It prefers DejaVu Sans
// Mono, then the generic monospace family. The Monospace style hint lets Qt choose a fixed-pitch
// font if neither family is found.
QFont monospaced(TextStyle style) {
    QFont font = textFont(style);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

QWidget* divider(QWidget* parent) { return new Divider(parent); }

}  // namespace

GlassCard* SettingsView::buildStorageCard() {
    auto* card = new GlassCard(QStringLiteral("Storage"));
    card->setObjectName(QStringLiteral("storageCard"));
    card->contentLayout()->setSpacing(14);

    auto* internal = new QVBoxLayout;
    internal->setSpacing(4);
    internal->addWidget(makeLabel(QStringLiteral("Internal app data"), TextStyle::subheadline, QFont::Medium,
                                  LabelTone::primary, card));
    auto* settingsFile = makeLabel(AppSettings::internalStorageDescription(), TextStyle::caption, LabelTone::secondary, card);
    settingsFile->setObjectName(QStringLiteral("internalStoragePath"));
    settingsFile->setFont(monospaced(TextStyle::caption));
    settingsFile->setWordWrap(true);
    // Makes the storage description selectable by mouse and keyboard, so the user can copy the
    // path.
    settingsFile->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    internal->addWidget(settingsFile);
    card->addLayout(internal);
    card->addWidget(divider(card));

    auto* export_ = new QVBoxLayout;
    export_->setSpacing(8);
    export_->addWidget(makeLabel(QStringLiteral("Default export folder"), TextStyle::subheadline, QFont::Medium,
                                 LabelTone::primary, card));
    auto* path = new MiddleElidedLabel(card);
    path->setObjectName(QStringLiteral("exportFolderPath"));
    path->setFont(monospaced(TextStyle::caption));
    setLabelTone(path, LabelTone::secondary);
    auto* notSet = makeLabel(QStringLiteral("Not set \u2014 save dialogs will use the system default."),
                             TextStyle::caption, LabelTone::secondary, card);
    notSet->setObjectName(QStringLiteral("exportFolderNotSet"));
    notSet->setWordWrap(true);
    export_->addWidget(path);
    export_->addWidget(notSet);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* choose = new GlassButton(QStringLiteral("Choose Folder\u2026"), GlassButton::Style::control, card);
    choose->setObjectName(QStringLiteral("chooseExportFolderButton"));
    auto* reveal = new GlassButton(QStringLiteral("Reveal"), GlassButton::Style::control, card);
    reveal->setObjectName(QStringLiteral("revealExportFolderButton"));
    auto* reset = new GlassButton(QStringLiteral("Reset"), GlassButton::Style::control, card);
    reset->setObjectName(QStringLiteral("resetExportFolderButton"));
    for (GlassButton* button : {choose, reveal, reset}) buttons->addWidget(button);
    buttons->addStretch(1);
    export_->addLayout(buttons);
    card->addLayout(export_);

    const char* key = SettingsKey::defaultExportDirectoryPath;
    // Runs each time the export folder key changes. An empty value shows only the "Not set" note.
    // A non-empty value shows the path along with the Reveal and Reset buttons. The four
    // visibility calls must stay in step.
    bindings_->watch({key}, card, [this, key, path, notSet, reveal, reset] {
        const QString stored = bindings_->stringValue(key);
        path->setFullText(stored);
        path->setVisible(!stored.isEmpty());
        notSet->setVisible(stored.isEmpty());
        reveal->setVisible(!stored.isEmpty());
        reset->setVisible(!stored.isEmpty());
    });
    connect(choose, &QAbstractButton::clicked, this, &SettingsView::chooseDefaultExportFolder);
    connect(reveal, &QAbstractButton::clicked, this, &SettingsView::revealDefaultExportFolder);
    // Reset stores an empty string, and the watch above then switches the card to its "Not set"
    // state.
    connect(reset, &QAbstractButton::clicked, this, [this, key] { services_.store.setString(QLatin1String(key), QString()); });
    return card;
}

void SettingsView::chooseDefaultExportFolder() {
    FolderPickerRequest request;
    request.message = QStringLiteral("Choose the default folder used when exporting reports and logs.");
    request.confirmButtonTitle = QStringLiteral("Choose");
    request.allowsMultipleSelection = false;
    request.canCreateDirectories = true;
    // The picker starts in the stored folder only when one is set. encodeName turns the QString
    // into the local file-name encoding that FileURL takes.
    const QString stored = bindings_->stringValue(SettingsKey::defaultExportDirectoryPath);
    if (!stored.isEmpty()) request.startDirectory = FileURL(QFile::encodeName(stored).toStdString());
    // The callback captures the store by reference, not this, because the picker may answer after
    // this window is gone. The store outlives every window.
    SettingsStore& store = services_.store;  // outlives every window
    services_.folderPicker.pickFolders(request, [&store](std::vector<FileURL> urls) {
        // An empty list means the user chose nothing, and the stored value stays as it was. Only
        // the first URL is used, which fits the single selection requested above.
        if (urls.empty()) return;
        const std::string& chosen = urls.front().path();
        // decodeName reverses the encodeName step, so a path with non-ASCII characters comes back
        // unchanged.
        store.setString(QLatin1String(SettingsKey::defaultExportDirectoryPath),
                        QFile::decodeName(QByteArray::fromStdString(chosen)));
    });
}

void SettingsView::revealDefaultExportFolder() {
    const QString stored = bindings_->stringValue(SettingsKey::defaultExportDirectoryPath);
    if (stored.isEmpty()) return;
    // Only an existing folder: the stored text may have been edited to name a
    // file, which the desktop would hand to its default program.
    const QFileInfo info(stored);
    // A relative path, a missing path or a path that is not a directory is ignored without a
    // message.
    if (!info.isAbsolute() || !info.isDir()) return;
    UrlOpener::current().open(QUrl::fromLocalFile(stored));
}

GlassCard* SettingsView::buildCleanupCard() {
    auto* card = new GlassCard(QStringLiteral("Reset & cleanup"));
    card->setObjectName(QStringLiteral("cleanupCard"));
    card->contentLayout()->setSpacing(8);
    auto* intro = makeLabel(QStringLiteral("Use these actions if you want a clean local state or need to disconnect "
                                           "external MCP clients."),
                            TextStyle::caption, LabelTone::secondary, card);
    intro->setWordWrap(true);
    card->addWidget(intro);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    cleanupButton_ = new GlassButton(QStringLiteral("Cleanup app data"), GlassButton::Style::control, card);
    cleanupButton_->setObjectName(QStringLiteral("cleanupAppDataButton"));
    auto* remove = new GlassButton(QStringLiteral("Remove MCP integration"), GlassButton::Style::control, card);
    remove->setObjectName(QStringLiteral("removeMcpIntegrationButton"));
    row->addWidget(cleanupButton_);
    row->addWidget(remove);
    row->addStretch(1);
    card->addLayout(row);
    connect(cleanupButton_, &QAbstractButton::clicked, this, [this] {
        openConfirmation(this, SettingsAlerts::cleanupAllAppData(), QStringLiteral("cleanupAlert"),
                         [view = QPointer<SettingsView>(this)] {
                             if (view) view->cleanupAllAppData();
                         });
    });
    // Removing the integration, including its confirmation, is handed entirely to agentCard_.
    connect(remove, &QAbstractButton::clicked, this, [this] { agentCard_->confirmRemoveIntegration(); });
    return card;
}

void SettingsView::cleanupAllAppData() {
    // cleanupRunning_ together with the disabled button stops a second cleanup from starting while
    // the file removal is still running. Both are restored only in the finished handler.
    if (cleanupRunning_) return;
    cleanupRunning_ = true;
    cleanupButton_->setEnabled(false);
    // The keys through the one store, so the root view reloads the model.
    AppDataCleanup::removeStoredData(services_.store);
    // The files off the main thread; the companion outlives the window.
    auto* watcher = new QFutureWatcher<SettingsLogic::CleanupOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // The result is read before deleteLater, which puts off deletion until control returns to
        // the event loop, so the watcher is still valid inside this handler.
        const SettingsLogic::CleanupOutcome outcome = watcher->result();
        watcher->deleteLater();
        agentCard_->resetAfterCleanup();
        reloadEtaLearningCount();
        agentCard_->refresh();
        // The status text comes from the outcome. The second argument is true whenever the cleanup
        // did not complete. The running flag and the button are reset only after the card and the
        // ETA count have been refreshed.
        agentCard_->setStatus(SettingsLogic::cleanupStatus(outcome), !outcome.complete());
        cleanupRunning_ = false;
        cleanupButton_->setEnabled(true);
        emit cleanupFinished();
    });
    CompanionFiles& companion = services_.companion;
    // The data folder path is worked out on the main thread when the task is created. Only that
    // string and the companion reference move to the worker thread.
    watcher->setFuture(QtConcurrent::run(
        [&companion, folder = AppDataCleanup::dataFolderPath()] { return AppDataCleanup::removeFiles(companion, folder); }));
}

GlassCard* SettingsView::buildAboutCard() {
    auto* card = new GlassCard(QStringLiteral("About & support"));
    card->setObjectName(QStringLiteral("aboutCard"));
    card->contentLayout()->setSpacing(8);
    card->addWidget(makeLabel(QLatin1String(identity::kDisplayName), TextStyle::title3, QFont::DemiBold,
                              LabelTone::primary, card));
    // The version line combines the application version set on QCoreApplication with the build
    // number from the identity constants.
    auto* version = makeLabel(SettingsLogic::versionLine(QCoreApplication::applicationVersion(),
                                                         QLatin1String(identity::kBuildNumber)),
                              TextStyle::caption, LabelTone::secondary, card);
    version->setObjectName(QStringLiteral("versionLine"));
    card->addWidget(version);
    card->contentLayout()->addSpacing(4);
    auto* about = makeLabel(QStringLiteral("A Linux desktop duplicate file cleaner that only flags byte-for-byte "
                                           "identical files and always moves them to the system Trash."),
                            TextStyle::caption, LabelTone::secondary, card);
    about->setWordWrap(true);
    card->addWidget(about);

    auto* links = new QHBoxLayout;
    links->setSpacing(12);
    auto* terms = new LinkButton(QStringLiteral("Terms & conditions"), card);
    terms->setObjectName(QStringLiteral("termsLink"));
    auto* privacy = new LinkButton(QStringLiteral("Privacy policy"), card);
    privacy->setObjectName(QStringLiteral("privacyLink"));
    for (LinkButton* link : {terms, privacy}) {
        setTextStyle(link, TextStyle::caption);
        links->addWidget(link);
    }
    links->addStretch(1);
    card->addLayout(links);
    connect(terms, &QAbstractButton::clicked, this, [] { UrlOpener::current().open(AppSettings::termsURL()); });
    connect(privacy, &QAbstractButton::clicked, this, [] { UrlOpener::current().open(AppSettings::privacyPolicyURL()); });

    card->addWidget(divider(card));
    card->contentLayout()->addSpacing(2);
    card->addWidget(makeLabel(QStringLiteral("Support"), TextStyle::subheadline, QFont::DemiBold, LabelTone::primary, card));
    card->addWidget(makeLabel(QStringLiteral("Need a refresher? Re-open onboarding at any time."), TextStyle::caption,
                              LabelTone::secondary, card));
    auto* onboardingRow = new QHBoxLayout;
    onboardingRow->addStretch(1);
    auto* onboarding = new GlassButton(QStringLiteral("View onboarding again"), GlassButton::Style::control, card);
    onboarding->setObjectName(QStringLiteral("viewOnboardingButton"));
    onboardingRow->addWidget(onboarding);
    card->addLayout(onboardingRow);
    connect(onboarding, &QAbstractButton::clicked, this, &SettingsView::reopenOnboarding);

    card->contentLayout()->addSpacing(4);
    card->addWidget(divider(card));
    auto* channel = new QHBoxLayout;
    channel->setSpacing(8);
    channel->addWidget(new SymbolLabel(QStringLiteral("shippingbox.fill"), TextStyle::caption, color(AccentColorOption::green), card));
    auto* channelText = makeLabel(QStringLiteral("Build channel: ") + displayName(AppBuildFeatures::distributionChannel()),
                                  TextStyle::caption, LabelTone::secondary, card);
    channelText->setObjectName(QStringLiteral("buildChannel"));
    channel->addWidget(channelText);
    channel->addStretch(1);
    card->addLayout(channel);
    return card;
}

// The sheet is parented to the window and opened each time. If it asks to show onboarding, the
// onboardingComplete flag is cleared before the settings window closes, so the new value is
// already stored when the window goes away.
void SettingsView::reopenOnboarding() {
    auto* sheet = new OnboardingSheet(window());
    connect(sheet, &OnboardingSheet::showOnboardingRequested, this, [this] {
        services_.store.setBool(QLatin1String(SettingsKey::onboardingComplete), false);
        window()->close();
    });
    sheet->open();
}

}  // namespace dorvane
