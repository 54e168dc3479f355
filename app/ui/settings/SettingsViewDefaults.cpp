// The first three cards: Appearance, Default scan options and Default keep
// rules.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "GlassCard.h"
#include "InfoButton.h"
#include "SettingsBindings.h"
#include "SettingsKeys.h"
#include "SettingsLogic.h"
#include "SettingsStore.h"
#include "SettingsView.h"
#include "SettingsWidgets.h"
#include "TextStyles.h"
#include "ToggleSwitch.h"

namespace dorvane {

using namespace kit;

namespace {

// Raw enumeration values are Latin-1 byte views, converted here into a QString.
QString text(std::string_view raw) { return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())); }

// The choices of an enumeration stored as its case name.
template <class E, class TitleOf>
QList<AccentAwareSelector::Option> caseOptions(TitleOf titleOf) {
    // One option per case, in allCases order. The value is the case's raw name, which is exactly
    // the text the key stores; the title is the caller's text wrapped in a QString.
    QList<AccentAwareSelector::Option> options;
    for (const E value : allCases<E>()) options.append({text(rawValue(value)), QString(titleOf(value))});
    return options;
}

// title() yields raw bytes; these wrappers give QStrings that can serve as function pointers for
// caseOptions.
QString keepRuleTitle(KeepRule rule) { return text(title(rule)); }
QString tieBreakerTitle(TieBreakerRule rule) { return text(title(rule)); }

}  // namespace

// A stretched selector over a text key, showing the choice SettingsLogic
// reads from the stored text.
template <class E>
static SettingsSelector* textSelector(SettingsBindings& bindings, const QString& title, const QString& name,
                                      const char* key, QList<AccentAwareSelector::Option> options,
                                      E (*choice)(const QString&), QWidget* parent) {
    // The bound value is read through choice(). Stored text that matches no case shows the
    // fallback's option; for example, an unknown wake text shows the prompt option. The lambda
    // captures bindings by reference, so the bindings object must outlive the selector.
    auto* selector = new SettingsSelector(title, std::move(options), parent);
    selector->setObjectName(name);
    bindings.bindSelector(selector, key,
                          [&bindings, key, choice] { return QVariant(text(rawValue(choice(bindings.stringValue(key))))); });
    return selector;
}

static ToggleSwitch* boundSwitch(SettingsBindings& bindings, const QString& name, const QString& accessibleName,
                                 const char* key) {
    // The switch is unparented until settingsRow places it. Its accessible name repeats the
    // visible row label.
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(name);
    toggle->setAccessibleName(accessibleName);
    bindings.bindToggle(toggle, key);
    return toggle;
}

GlassCard* SettingsView::buildAppearanceCard() {
    auto* card = new GlassCard(QStringLiteral("Appearance"));
    card->setObjectName(QStringLiteral("appearanceCard"));
    card->addWidget(textSelector(*bindings_, QStringLiteral("Theme"), QStringLiteral("themeSelector"),
                                 SettingsKey::appearanceMode,
                                 caseOptions<AppAppearanceMode>([](AppAppearanceMode m) { return title(m); }),
                                 &SettingsLogic::appearanceChoice, card));
    // Each choice shows its colour dot, in the list and in the capsule.
    QList<AccentAwareSelector::Option> accents =
        caseOptions<AccentColorOption>([](AccentColorOption o) { return title(o); });
    // Each option's dot comes from its own raw value, mapped back to the case by accentChoice.
    // This keeps the list's dots and the capsule's dot on one path.
    for (AccentAwareSelector::Option& option : accents)
        option.dot = color(SettingsLogic::accentChoice(option.value.toString()));
    auto* accent = textSelector(*bindings_, QStringLiteral("Accent color"), QStringLiteral("accentSelector"),
                                SettingsKey::accentColor, accents, &SettingsLogic::accentChoice, card);
    // The capsule's dot follows the selected value. An unknown value maps to the system accent,
    // the same fallback the selection shows.
    accent->setDotColor([](const QVariant& value) { return color(SettingsLogic::accentChoice(value.toString())); });
    card->addWidget(accent);
    return card;
}

GlassCard* SettingsView::buildScanDefaultsCard() {
    auto* card = new GlassCard(QStringLiteral("Default scan options"));
    card->setObjectName(QStringLiteral("scanDefaultsCard"));
    const QString recursive = QStringLiteral("Scan subfolders recursively");
    const QString sleep = QStringLiteral("Prevent sleep while scanning");
    // The same text is the row label and the switch's accessible name, so screen readers announce
    // what the label says.
    card->addWidget(settingsRow(
        recursive, boundSwitch(*bindings_, QStringLiteral("scanRecursiveSwitch"), recursive, SettingsKey::defaultScanRecursive),
        card));
    card->addWidget(settingsRow(
        sleep, boundSwitch(*bindings_, QStringLiteral("preventSleepSwitch"), sleep, SettingsKey::defaultPreventSleep),
        card));
    card->addWidget(textSelector(
        *bindings_, QStringLiteral("On wake"), QStringLiteral("wakeSelector"), SettingsKey::defaultWakeBehavior,
        caseOptions<WakeResumeBehavior>([](WakeResumeBehavior b) { return SettingsLogic::title(b); }),
        &SettingsLogic::wakeChoice, card));
    card->addWidget(textSelector(
        *bindings_, QStringLiteral("Cloud files"), QStringLiteral("cloudFilesSelector"),
        SettingsKey::defaultCloudFilesHandling,
        caseOptions<CloudFilesHandling>([](CloudFilesHandling h) { return SettingsLogic::title(h); }),
        &SettingsLogic::cloudFilesChoice, card));
    return card;
}

GlassCard* SettingsView::buildKeepRulesCard() {
    auto* card = new GlassCard(QStringLiteral("Default keep rules"));
    card->setObjectName(QStringLiteral("keepRulesCard"));
    card->addWidget(textSelector(*bindings_, QStringLiteral("Primary keep rule"), QStringLiteral("keepRuleSelector"),
                                 SettingsKey::defaultKeepRule, caseOptions<KeepRule>(&keepRuleTitle),
                                 &SettingsLogic::keepRuleChoice, card));

    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(makeLabel(QStringLiteral("Tie-breakers"), TextStyle::caption, LabelTone::secondary, card));
    auto* paragraph = makeLabel(
        QStringLiteral("dorvane files applies the primary keep rule first. When two files still tie, it applies the "
                       "selected tie-breakers in order until one file is chosen to keep; the rest are marked for "
                       "review or the Trash."),
        TextStyle::callout, LabelTone::secondary);
    paragraph->setWordWrap(true);
    auto* info = makeInfoButton(QStringLiteral("How keep decisions work"), QStringLiteral("How keep decisions work"),
                                paragraph, 340, card);
    info->setObjectName(QStringLiteral("tieBreakersInfo"));
    header->addWidget(info);
    header->addStretch(1);
    section->addLayout(header);
    section->addWidget(makeLabel(QStringLiteral("Order matters: first enabled tie-breaker wins."), TextStyle::caption2,
                                 LabelTone::secondary, card));

    // One checkbox per tie-breaker, in allCases order. The order of the boxes is fixed; the order
    // that matters is the one stored in the key.
    for (const TieBreakerRule rule : allCases<TieBreakerRule>()) {
        auto* box = new QCheckBox(tieBreakerTitle(rule), card);
        box->setObjectName(QStringLiteral("tieBreaker_") + text(rawValue(rule)));
        setTextStyle(box, TextStyle::caption);
        const char* key = SettingsKey::defaultTieBreakers;
        // Re-reads the stored list whenever the key changes. The QSignalBlocker keeps the box from
        // emitting while it mirrors the store.
        bindings_->watch({key}, box, [this, box, rule, key] {
            const std::vector<TieBreakerRule> rules = SettingsLogic::tieBreakersFromText(bindings_->stringValue(key));
            const QSignalBlocker blocker(box);
            box->setChecked(std::find(rules.begin(), rules.end(), rule) != rules.end());
        });
        // clicked fires only for user presses, not for setChecked, so mirroring the store never
        // writes back. Checking appends: with "shortestPath,newestModified" stored, checking a
        // third rule puts it last, which is its place in the tie order.
        connect(box, &QAbstractButton::clicked, this, [this, rule, key](bool checked) {
            services_.store.setString(QLatin1String(key),
                                      SettingsLogic::toggledTieBreakers(bindings_->stringValue(key), rule, checked));
        });
        section->addWidget(box);
    }
    card->addLayout(section);
    return card;
}

}  // namespace dorvane
