/*
 * A separate top-level window that steps through a list of files and shows the preview of each
 * one. setItems and the arrow keys move the index; load then shows a name-only placeholder and
 * runs loadPreview on the thread pool, and a generation counter lets only the latest result reach
 * display. display switches a stacked widget between the image label, a read-only text view and an
 * icon-with-facts page. The content shown is kept, so that resizes rescale the image and palette
 * changes rebuild the page.
 */
#include "PreviewPanel.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "DisplayText.h"
#include "FormatFileSize.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {
constexpr int kIconSize = 96;

// The panel is a window to assistive technology (a plain QWidget reads as a
// client area); its name is the window title, the shown file's name.
QAccessibleInterface* panelAccessible(const QString& key, QObject* object) {
    // The factory answers only for PreviewPanel instances and returns null for every other class,
    // leaving those to the default interfaces.
    if (key == QLatin1String(PreviewPanel::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}
}  // namespace

PreviewPanel::PreviewPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
    // The static initialiser runs once per process, so the factory is installed once however many
    // panels are built.
    static const bool accessibleFactory = (QAccessible::installFactory(panelAccessible), true);
    Q_UNUSED(accessibleFactory);
    setObjectName(QStringLiteral("previewPanel"));
    setWindowTitle(QStringLiteral("Quick Look"));
    setFocusPolicy(Qt::StrongFocus);
    resize(720, 540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    title_ = makeLabel(QString(), TextStyle::headline, LabelTone::primary, this);
    title_->setObjectName(QStringLiteral("previewTitle"));
    title_->setTextInteractionFlags(Qt::NoTextInteraction);
    counter_ = makeLabel(QString(), TextStyle::caption, LabelTone::secondary, this);
    counter_->setObjectName(QStringLiteral("previewCounter"));
    header->addWidget(title_, 1);
    header->addWidget(counter_);
    column->addLayout(header);

    stack_ = new QStackedWidget(this);
    image_ = new QLabel(stack_);
    image_->setObjectName(QStringLiteral("previewImage"));
    image_->setAlignment(Qt::AlignCenter);
    image_->setMinimumSize(1, 1);
    // The Ignored policy lets the label take the space the layout gives instead of its pixmap's
    // size, so a large image cannot grow the window and updateImage's bound follows the window.
    image_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    text_ = new QPlainTextEdit(stack_);
    text_->setObjectName(QStringLiteral("previewText"));
    text_->setReadOnly(true);
    text_->setFocusPolicy(Qt::NoFocus);  // the panel keeps the keys
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    info_ = new QWidget(stack_);
    info_->setObjectName(QStringLiteral("previewInfo"));
    auto* infoColumn = new QVBoxLayout(info_);
    infoColumn->addStretch(1);
    infoIcon_ = new QLabel(info_);
    infoIcon_->setAlignment(Qt::AlignCenter);
    infoName_ = makeLabel(QString(), TextStyle::title3, QFont::Bold, LabelTone::primary, info_);
    infoName_->setAlignment(Qt::AlignCenter);
    infoName_->setWordWrap(true);
    infoDetail_ = makeLabel(QString(), TextStyle::callout, LabelTone::secondary, info_);
    infoDetail_->setObjectName(QStringLiteral("previewDetail"));
    infoDetail_->setAlignment(Qt::AlignCenter);
    infoDetail_->setWordWrap(true);
    for (QWidget* w : {static_cast<QWidget*>(infoIcon_), static_cast<QWidget*>(infoName_),
                       static_cast<QWidget*>(infoDetail_)})
        infoColumn->addWidget(w);
    infoColumn->addStretch(1);
    stack_->addWidget(image_);
    stack_->addWidget(text_);
    stack_->addWidget(info_);
    column->addWidget(stack_, 1);
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::setItems(std::vector<FileURL> items, int index) {
    items_ = std::move(items);
    // The index is clamped into range: 5 with three items becomes 2, and -1 becomes 0; an empty
    // list uses 0 and shows a blank panel.
    index_ = items_.empty() ? 0 : std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
    load();
}

void PreviewPanel::showNext() {
    if (index_ + 1 >= static_cast<int>(items_.size())) return;
    ++index_;
    load();
}

void PreviewPanel::showPrevious() {
    if (index_ <= 0) return;
    --index_;
    load();
}

void PreviewPanel::updateHeader() {
    if (items_.empty()) {
        title_->clear();
        counter_->clear();
        return;
    }
    const QString name = displayText(items_[index_].lastPathComponent());
    title_->setText(name);
    setWindowTitle(name);
    // The counter reads "2 of 5" and stays empty for a single item.
    counter_->setText(items_.size() > 1 ? QStringLiteral("%1 of %2").arg(index_ + 1).arg(items_.size()) : QString());
}

void PreviewPanel::load() {
    // The generation is bumped before anything else, so any load still running is discarded when
    // it finishes.
    const quint64 generation = ++generation_;
    // The previous file's content is dropped so that a resize or palette change during decoding
    // cannot redraw it.
    shown_.reset();
    updateHeader();
    // While decoding: the name alone.
    infoIcon_->setPixmap(IconProvider::pixmap(QStringLiteral("doc"), secondaryColor(palette()), kIconSize,
                                              devicePixelRatioF()));
    infoName_->setText(title_->text());
    infoDetail_->clear();
    stack_->setCurrentWidget(info_);
    if (items_.empty()) return;
    // Copied so that the worker still has the URL if setItems replaces the list meanwhile.
    const FileURL url = items_[index_];
    auto* watcher = new QFutureWatcher<PreviewContent>(this);
    connect(watcher, &QFutureWatcher<PreviewContent>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A stale result is dropped, but its watcher is still deleted above.
        if (generation != generation_) return;  // the panel moved on
        display(std::make_unique<PreviewContent>(watcher->result()));
    });
    watcher->setFuture(QtConcurrent::run([url] { return loadPreview(url); }));
}

void PreviewPanel::display(std::unique_ptr<PreviewContent> content) {
    shown_ = std::move(content);
    const PreviewContent& c = *shown_;
    switch (c.kind) {
        case PreviewContent::Kind::image:
        case PreviewContent::Kind::pdf:
            stack_->setCurrentWidget(image_);
            updateImage();
            break;
        case PreviewContent::Kind::text:
            text_->setPlainText(c.text);
            stack_->setCurrentWidget(text_);
            break;
        case PreviewContent::Kind::info: {
            const bool folder = c.kindText == QLatin1String("Folder");
            infoIcon_->setPixmap(IconProvider::pixmap(folder ? QStringLiteral("folder") : QStringLiteral("doc"),
                                                      secondaryColor(palette()), kIconSize, devicePixelRatioF()));
            infoName_->setText(c.name);
            QStringList lines;
            if (c.size >= 0) lines << formatFileSize(c.size);
            if (!c.kindText.isEmpty()) lines << c.kindText;
            if (!c.error.isEmpty()) lines << c.error;
            infoDetail_->setText(lines.join(QLatin1Char('\n')));
            stack_->setCurrentWidget(info_);
            break;
        }
    }
    emit contentShown();
}

void PreviewPanel::updateImage() {
    if (!shown_ || shown_->image.isNull()) return;
    const qreal ratio = devicePixelRatioF();
    // The bound is in device pixels: a 600×400 label at a ratio of 2 gives 1200×800. The image
    // only shrinks, and the pixmap's ratio makes it draw at the label's logical size.
    QSize bound = image_->size() * ratio;
    QImage scaled = shown_->image;
    if (scaled.width() > bound.width() || scaled.height() > bound.height())
        scaled = scaled.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(scaled);
    pixmap.setDevicePixelRatio(ratio);
    image_->setPixmap(pixmap);
}

void PreviewPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Text and info pages lay themselves out; only the image needs rescaling.
    if (stack_->currentWidget() == image_) updateImage();
}

void PreviewPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // display takes the content back and stores it again, rebuilding the icon in the new secondary
    // colour.
    if (event->type() == QEvent::PaletteChange && shown_) display(std::move(shown_));
}

void PreviewPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left: showPrevious(); return;
        case Qt::Key_Right: showNext(); return;
        // Space closes the panel as well as Escape.
        case Qt::Key_Space:
        case Qt::Key_Escape: close(); return;
        default: QWidget::keyPressEvent(event);
    }
}

}  // namespace dorvane
