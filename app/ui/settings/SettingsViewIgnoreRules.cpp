// The "Ignore rules" card: eight presets, the ignored extensions and the
// advanced patterns. It only writes the keys; the file enumerator gives them
// their meaning at the start of each scan.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "GlassButton.h"
#include "GlassCard.h"
#include "InfoButton.h"
#include "SettingsBindings.h"
#include "SettingsKeys.h"
#include "SettingsLogic.h"
#include "SettingsStore.h"
#include "SettingsView.h"
#include "SettingsWidgets.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {

// popoverWidth is passed straight to makeInfoButton. first and closing frame the list. A preset
// fills either groups or examples; presetPopoverContent shows whichever is present.
struct PresetInfo {
    const char* name;      // object names: ignoreToggle_NAME, ignoreInfo_NAME
    const char* label;
    int popoverWidth;
    const char* first;
    const char* closing;
    // Common caches: heading and line pairs; the others: "Examples:" and
    // bullet lines.
    std::vector<std::pair<const char*, const char*>> groups;
    std::vector<const char*> examples;
};

// The six cache presets, in the order of ignoreToggleKeys() after the two
// location presets.
const std::vector<PresetInfo>& cachePresets() {
    // Static and built once. Entry i belongs to ignoreToggleKeys()[i + 2], because
    // buildIgnorePresetRow indexes it with index - 2. Texts are UTF-8 (bullets, curly quotes,
    // ellipsis).
    static const std::vector<PresetInfo> presets{
        {"commonCaches",
         "Ignore common cache folders and development artifacts",
         380,
         "When enabled, these folders are skipped:",
         "Use Advanced patterns below to add your own folder names or path patterns.",
         {{"Cache folders:", "cache, caches, tmp, temp, logs, .cache, .tmp"},
          {"Node/JavaScript:", "node_modules, .next, .turbo, .vercel, .pnpm-store, .yarn"},
          {"Build outputs:", "dist, build, target, out, .build"},
          {"iOS/macOS:", "DerivedData, .swiftpm"},
          {"Python:", "venv, .venv, __pycache__, .pytest_cache"},
          {"Java/Kotlin:", ".gradle, .m2"}},
         {}},
        {"creativeCaches",
         "Ignore creative app generated caches and previews",
         420,
         "When enabled, generated cache/preview files from common creative apps are skipped.",
         "Use Advanced patterns below for app-specific folders not covered here.",
         {},
         {"\u2022 Aftershoot: haskell_cache, .thumbnails",
          "\u2022 Lightroom Classic: *Previews.lrdata, *Smart Previews.lrdata, *Helper.lrdata",
          "\u2022 Capture One: CaptureOne/Proxies, CaptureOne/Thumbnails",
          "\u2022 Photoshop: files named \u201cPhotoshop Temp\u2026\u201d",
          "\u2022 Adobe Bridge: Bridge cache folders",
          "\u2022 Final Cut Pro: Render Files, Transcoded Media, Proxy Media, Optimized Media, Analysis Files",
          "\u2022 DaVinci Resolve: CacheClip, ProxyMedia, OptimizedMedia",
          "\u2022 Premiere Pro: Media Cache, Media Cache Files, .cfa/.pek cache files",
          "\u2022 Audio DAWs: Ableton (.asd), REAPER (.reapeaks), Pro Tools (WaveCache.wfm), WaveLab/Cubase peak cache "
          "files (.gpk)"}},
        {"gamingCaches",
         "Ignore gaming generated shader and launcher caches",
         420,
         "When enabled, common regenerable gaming cache folders are skipped.",
         "This does not target save files, game configs, mods, or screenshots.",
         {},
         {"\u2022 Shader caches: shadercache, DXCache, D3DSCache, GLCache",
          "\u2022 GPU/launcher caches: NVIDIA/AMD shader caches, GPUCache, WebCache",
          "\u2022 Steam generated cache paths: steamapps/shadercache, depotcache"}},
        {"vfxCaches",
         "Ignore 3D/VFX generated render, simulation, and engine caches",
         440,
         "When enabled, regenerable 3D/VFX cache and simulation artifacts are skipped.",
         "This targets generated artifacts, not your source scenes, meshes, or textures.",
         {},
         {"\u2022 Blender: BlendCache folders (blendcache_*)", "\u2022 Houdini: houdini_temp / VEX cache paths",
          "\u2022 Maya: swatches and default project cache paths",
          "\u2022 Unreal Engine: DerivedDataCache and generated shader/cooked output paths",
          "\u2022 Unity: generated Library/ShaderCache, Library/Bee, Library/Artifacts paths"}},
        {"dataMlCaches",
         "Ignore Data/ML model, dataset, and package caches",
         440,
         "When enabled, common regenerable Data/ML caches are skipped.",
         "This can hide large regenerable artifacts while keeping project code and notebooks visible.",
         {},
         {"\u2022 Python packaging: pip cache and conda package/build caches",
          "\u2022 Model/data tooling: Hugging Face hub/datasets cache paths",
          "\u2022 Framework/tool caches: Torch, TensorFlow datasets, Kaggle cache paths"}},
        {"engineeringCaches",
         "Ignore engineering/CAD generated caches",
         440,
         "When enabled, common generated CAD/engineering cache folders are skipped.",
         "This does not target your primary CAD model/project files.",
         {},
         {"\u2022 CAM/simulation caches: camcache, simulationcache, toolpathcache",
          "\u2022 Autodesk/ANSYS/CATIA generated temp-cache folder variants",
          "\u2022 Engineering app support cache paths (regenerable artifacts)"}},
    };
    return presets;
}

// Returns the same label so it can wrap a makeLabel call inline.
QLabel* wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// The popover of one preset: the first sentence, the list, the closing one.
QWidget* presetPopoverContent(const PresetInfo& preset) {
    // Unparented; makeInfoButton receives it as the popover's body.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(wrapped(makeLabel(QString::fromUtf8(preset.first), TextStyle::callout, QFont::DemiBold)));

    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    const auto heading = [](const char* text) {
        return wrapped(makeLabel(QString::fromUtf8(text), TextStyle::caption, QFont::DemiBold));
    };
    const auto line = [](const char* text) {
        return wrapped(makeLabel(QString::fromUtf8(text), TextStyle::caption2, LabelTone::secondary));
    };
    // Adds 4 px between groups but not before the first one.
    bool first = true;
    for (const auto& [title, names] : preset.groups) {
        if (!first) list->addSpacing(4);
        first = false;
        list->addWidget(heading(title));
        list->addWidget(line(names));
    }
    // The "Examples:" heading appears only when the preset has example lines. Common caches has
    // none, so it shows only its heading and line pairs.
    if (!preset.examples.empty()) {
        list->addWidget(heading("Examples:"));
        for (const char* example : preset.examples) list->addWidget(line(example));
    }
    column->addLayout(list);
    column->addSpacing(4);
    column->addWidget(wrapped(makeLabel(QString::fromUtf8(preset.closing), TextStyle::caption2, LabelTone::secondary)));
    return content;
}

}  // namespace

GlassCard* SettingsView::buildIgnoreRulesCard() {
    auto* card = new GlassCard(QStringLiteral("Ignore rules"));
    card->setObjectName(QStringLiteral("ignoreRulesCard"));
    card->contentLayout()->setSpacing(10);
    card->addWidget(wrapped(makeLabel(QStringLiteral("Control which locations and file types are skipped during scans."),
                                      TextStyle::caption, LabelTone::secondary, card)));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    selectAllButton_ = new GlassButton(QStringLiteral("Select all"), GlassButton::Style::control, card);
    selectAllButton_->setObjectName(QStringLiteral("selectAllIgnoreRules"));
    deselectAllButton_ = new GlassButton(QStringLiteral("Deselect all"), GlassButton::Style::control, card);
    deselectAllButton_->setObjectName(QStringLiteral("deselectAllIgnoreRules"));
    // One loop wires both buttons; the init-capture copies the bool into each lambda. A click
    // writes all eight keys in turn. The buttons' enabled state is not changed here: it follows
    // from the watch over the eight keys at the end of this method.
    for (const auto& [button, enabled] : {std::pair{selectAllButton_, true}, std::pair{deselectAllButton_, false}}) {
        connect(button, &QAbstractButton::clicked, this, [this, enabled = enabled] {
            for (const char* key : SettingsLogic::ignoreToggleKeys()) services_.store.setBool(QLatin1String(key), enabled);
        });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    card->addLayout(buttons);

    // The two location presets fill slots 0 and 1 of ignoreToggleKeys(). Unlike the cache presets
    // they are plain checkboxes with no info popover.
    const std::array<std::pair<const char*, QString>, 2> locations{
        std::pair{"systemLibraries", QStringLiteral("Ignore system libraries (/usr, /lib, /etc)")},
        std::pair{"bundleContents", QStringLiteral("Ignore app and bundle contents (.app, .framework, .photoslibrary)")}};
    for (int i = 0; i < 2; ++i) {
        auto* toggle = new QCheckBox(locations[i].second, card);
        toggle->setObjectName(QStringLiteral("ignoreToggle_") + QLatin1String(locations[i].first));
        setTextStyle(toggle, TextStyle::caption);
        bindings_->bindToggle(toggle, SettingsLogic::ignoreToggleKeys()[i]);
        ignoreToggles_[i] = toggle;
        card->addWidget(toggle);
    }
    // Slots 2 to 7 are the cache presets, each built as a row with its info button.
    for (int i = 2; i < 8; ++i) card->addWidget(buildIgnorePresetRow(i));

    // Stored in a member because updateIgnoreRules shows this section only while a cache preset is
    // on.
    advancedPatterns_ = buildAdvancedPatterns();
    card->addWidget(advancedPatterns_);

    card->addWidget(new Divider(card));

    card->addWidget(makeLabel(QStringLiteral("Ignored file extensions"), TextStyle::subheadline, QFont::Medium,
                              LabelTone::primary, card));
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    extensionField_ = new QLineEdit(card);
    extensionField_->setObjectName(QStringLiteral("extensionField"));
    extensionField_->setPlaceholderText(QStringLiteral("Add extension (e.g. jpg)"));
    extensionField_->setMinimumWidth(120);
    extensionField_->setAccessibleName(QStringLiteral("Add extension"));
    addExtensionButton_ = new GlassButton(QStringLiteral("Add"), GlassButton::Style::control, card);
    addExtensionButton_->setObjectName(QStringLiteral("addExtensionButton"));
    addRow->addWidget(extensionField_, 1);
    addRow->addWidget(addExtensionButton_);
    card->addLayout(addRow);

    // listed and clear show only while the list has entries; none shows only while it is empty.
    // The watch below keeps the three in step.
    auto* listed = wrapped(makeLabel(QString(), TextStyle::caption, LabelTone::secondary, card));
    listed->setObjectName(QStringLiteral("ignoredExtensionsText"));
    listed->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* clear = new GlassButton(QStringLiteral("Clear extensions"), GlassButton::Style::control, card);
    clear->setObjectName(QStringLiteral("clearExtensionsButton"));
    setTextStyle(clear, TextStyle::caption);
    auto* none = wrapped(makeLabel(QStringLiteral("No custom extensions. Examples: tmp, bak, log"), TextStyle::caption,
                                   LabelTone::secondary, card));
    none->setObjectName(QStringLiteral("noExtensionsText"));
    card->addWidget(listed);
    card->addWidget(clear, 0, Qt::AlignLeft);
    card->addWidget(none);

    const char* key = SettingsKey::ignoredExtensions;
    // "Add" is enabled while the field holds something new to add, and while
    // it holds the focus, so that pressing it leaves the focus on it.
    const auto updateAdd = [this, key] {
        // Trace: with "tmp" stored, typing " .TMP" normalizes to "tmp", which is already listed.
        // Add is then disabled unless it holds the focus.
        addExtensionButton_->setEnabled(addExtensionButton_->hasFocus() ||
                                        SettingsLogic::normalizedNewExtension(
                                            extensionField_->text(),
                                            SettingsLogic::ignoredExtensions(bindings_->stringValue(key)))
                                            .has_value());
    };
    // Runs on every change to the key, whether from Add, Return, "Clear extensions" or any other
    // writer of the store. Each run redoes the text, the three visibilities and the Add state.
    bindings_->watch({key}, card, [this, key, listed, clear, none, updateAdd] {
        const QStringList extensions = SettingsLogic::ignoredExtensions(bindings_->stringValue(key));
        // Shows the normalized list rather than the raw stored text: "TMP;bak" shows as "tmp,
        // bak".
        listed->setText(extensions.join(QStringLiteral(", ")));
        listed->setVisible(!extensions.isEmpty());
        clear->setVisible(!extensions.isEmpty());
        none->setVisible(extensions.isEmpty());
        updateAdd();
    });
    // Typing changes whether the field holds something new, so Add is recomputed on every edit.
    connect(extensionField_, &QLineEdit::textChanged, this, updateAdd);
    // Ended by ~SettingsView: the focus still moves while the window is torn
    // down, after this view is gone.
    connect(qApp, &QApplication::focusChanged, addExtensionButton_, [this, updateAdd](QWidget* old, QWidget*) {
        // Focus is part of updateAdd's condition, so once it leaves Add the button is re-evaluated
        // and disables if nothing new remains. The connection's receiver is the button, so it also
        // ends when the button is destroyed.
        if (old == addExtensionButton_) updateAdd();
    });
    connect(addExtensionButton_, &QAbstractButton::clicked, this, &SettingsView::addIgnoredExtension);
    // Return in the field adds, as the button does; the focus stays in the field.
    connect(extensionField_, &QLineEdit::returnPressed, this, &SettingsView::addIgnoredExtension);
    // Writes an empty string; the watch then hides the list and this button and shows the "No
    // custom extensions" line.
    connect(clear, &QAbstractButton::clicked, this,
            [this, key] { services_.store.setString(QLatin1String(key), QString()); });

    const auto& keys = SettingsLogic::ignoreToggleKeys();
    // Any of the eight keys changing recomputes the select and deselect buttons and the visibility
    // of the advanced section together.
    bindings_->watch({keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6], keys[7]}, card,
                     [this] { updateIgnoreRules(); });
    return card;
}

QWidget* SettingsView::buildIgnorePresetRow(int index) {
    // index runs from 2 to 7 and maps onto cachePresets() entries 0 to 5. Any other index would
    // read past the vector.
    const PresetInfo& preset = cachePresets()[static_cast<std::size_t>(index - 2)];
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* toggle = new QCheckBox(QString::fromUtf8(preset.label), row);
    toggle->setObjectName(QStringLiteral("ignoreToggle_") + QLatin1String(preset.name));
    setTextStyle(toggle, TextStyle::caption);
    // The same index picks the key and the ignoreToggles_ slot, so toggle, key and slot stay
    // aligned.
    bindings_->bindToggle(toggle, SettingsLogic::ignoreToggleKeys()[static_cast<std::size_t>(index)]);
    ignoreToggles_[static_cast<std::size_t>(index)] = toggle;
    // The button's accessible title is "About: " followed by the checkbox label. The popover body
    // is built once per row.
    auto* info = makeInfoButton(QStringLiteral("About: ") + toggle->text(), QString(), presetPopoverContent(preset),
                                preset.popoverWidth, row);
    info->setObjectName(QStringLiteral("ignoreInfo_") + QLatin1String(preset.name));
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    layout->addWidget(info, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QWidget* SettingsView::buildAdvancedPatterns() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("advancedPatterns"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* disclosure = new DisclosureButton(QStringLiteral("Advanced patterns"), section);
    disclosure->setObjectName(QStringLiteral("advancedPatternsDisclosure"));
    advancedDisclosure_ = disclosure;
    column->addWidget(disclosure, 0, Qt::AlignLeft);

    // Parented to the section; shown only while showAdvancedPatterns_ is set.
    advancedEditor_ = new QWidget(section);
    advancedEditor_->setObjectName(QStringLiteral("advancedPatternsEditor"));
    auto* editor = new QVBoxLayout(advancedEditor_);
    editor->setContentsMargins(20, 4, 0, 4);
    editor->setSpacing(8);
    editor->addWidget(wrapped(makeLabel(
        QStringLiteral("Add custom folder names or path patterns (one per line). Examples:"), TextStyle::caption2,
        LabelTone::secondary, advancedEditor_)));
    auto* examples = makeLabel(QStringLiteral("\u2022 Folder name: my-custom-build\n\u2022 Path pattern: */build/*\n"
                                              "\u2022 Wildcard: *test*"),
                               TextStyle::caption2, LabelTone::tertiary, advancedEditor_);
    examples->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor->addWidget(examples);

    auto* patterns = new QPlainTextEdit;
    patterns->setObjectName(QStringLiteral("customPatternsEdit"));
    QFont mono = textFont(TextStyle::caption);
    // A list of families: the first one installed is used, and the Monospace hint covers the case
    // where neither is.
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    patterns->setFont(mono);
    patterns->setFrameShape(QFrame::NoFrame);
    patterns->viewport()->setAutoFillBackground(false);
    patterns->setBackgroundVisible(false);
    // Patterns go one per line, so Tab moves the focus on instead of inserting a tab character.
    patterns->setTabChangesFocus(true);
    patterns->setAccessibleName(QStringLiteral("Advanced patterns"));
    bindings_->bindText(patterns, SettingsKey::customIgnorePatterns);
    auto* frame = new MaterialFrame(patterns, advancedEditor_);
    frame->setFixedHeight(100);
    editor->addWidget(frame);

    auto* clearPatterns = new GlassButton(QStringLiteral("Clear patterns"), GlassButton::Style::control, advancedEditor_);
    clearPatterns->setObjectName(QStringLiteral("clearPatternsButton"));
    setTextStyle(clearPatterns, TextStyle::caption);
    editor->addWidget(clearPatterns, 0, Qt::AlignLeft);
    const char* key = SettingsKey::customIgnorePatterns;
    // The clear button shows only while some patterns are stored.
    bindings_->watch({key}, clearPatterns,
                     [this, clearPatterns, key] { clearPatterns->setVisible(!bindings_->stringValue(key).isEmpty()); });
    connect(clearPatterns, &QAbstractButton::clicked, this,
            [this, key] { services_.store.setString(QLatin1String(key), QString()); });

    column->addWidget(advancedEditor_);
    // showAdvancedPatterns_ starts false and the view is rebuilt on each opening, so the editor
    // always starts collapsed.
    advancedEditor_->setVisible(showAdvancedPatterns_);
    // Flips the flag and updates the arrow and the editor in one step. Hiding the whole section
    // when no cache preset is on leaves this flag untouched.
    connect(disclosure, &QAbstractButton::clicked, this, [this, disclosure] {
        showAdvancedPatterns_ = !showAdvancedPatterns_;
        disclosure->setExpanded(showAdvancedPatterns_);
        advancedEditor_->setVisible(showAdvancedPatterns_);
    });
    return section;
}

void SettingsView::updateIgnoreRules() {
    // Reads the eight toggles in ignoreToggleKeys() order.
    std::array<bool, 8> toggles{};
    for (std::size_t i = 0; i < toggles.size(); ++i) toggles[i] = bindings_->boolValue(SettingsLogic::ignoreToggleKeys()[i]);
    // Trace: with only slot 0 on, both buttons are enabled (not all on, not all off) and the
    // advanced section is hidden, since slot 0 is a location preset.
    selectAllButton_->setEnabled(!SettingsLogic::allEnabled(toggles));
    deselectAllButton_->setEnabled(!SettingsLogic::allDisabled(toggles));
    advancedPatterns_->setVisible(SettingsLogic::anyCachePresetEnabled(toggles));
}

// Reads the stored text once and uses it for both the duplicate check and the rewrite.
void SettingsView::addIgnoredExtension() {
    const char* key = SettingsKey::ignoredExtensions;
    const QString stored = bindings_->stringValue(key);
    const std::optional<QString> extension =
        SettingsLogic::normalizedNewExtension(extensionField_->text(), SettingsLogic::ignoredExtensions(stored));
    // When nothing new was typed the field keeps its text, so the user can correct it.
    if (!extension) return;
    services_.store.setString(QLatin1String(key), SettingsLogic::addingExtension(stored, *extension));
    // Cleared only after the write. Clearing fires textChanged, which recomputes Add against the
    // list that now holds the new extension.
    extensionField_->clear();
}

}  // namespace dorvane
