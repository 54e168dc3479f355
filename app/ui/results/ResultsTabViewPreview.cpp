// ResultsTabView: the inline preview of the selected file, the access to its
// source held for the preview and the panel, and the preview panel itself.
//
// The main thread never reads the previewed file: the placeholder icon comes
// from the file's name alone, and the decode runs on a worker 90 ms after
// the last selection. Its result is shown and cached only when its file is
// still the selected one; the watcher that brings it back belongs to the
// view, so a result never reaches a destroyed view.
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent>

#include "AppViewModel.h"
#include "IconProvider.h"
#include "InlinePreviewDecoder.h"
#include "KitColors.h"
#include "PreviewColumn.h"
#include "PreviewImageCache.h"
#include "PreviewLoader.h"
#include "PreviewPanel.h"  // complete type for the controller's QPointer
#include "QuickLookController.h"
#include "ResultsTabView.h"
#include "TextUtf8.h"

namespace dorvane {

namespace {

constexpr int kPlaceholderIconPoints = 128;

// The icon of the file's type, by its name's extension only.
QImage placeholderIcon(const FileURL& url, const QPalette& palette, qreal ratio) {
    const QString name = QString::fromStdString(sanitizedUtf8(url.lastPathComponent()));
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(name);
    const QMimeType mime = types.isEmpty() ? QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"))
                                           : types.front();
    static QHash<QString, QImage> icons;  // by type and pixel ratio
    const QString key = mime.name() + QLatin1Char('@') + QString::number(ratio);
    if (const auto it = icons.constFind(key); it != icons.constEnd()) return *it;
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    QImage image;
    if (!icon.isNull()) {
        image = icon.pixmap(QSize(kPlaceholderIconPoints, kPlaceholderIconPoints), ratio).toImage();
    }
    if (image.isNull()) {
        image = IconProvider::pixmap(QStringLiteral("doc"), kit::secondaryColor(palette), kPlaceholderIconPoints, ratio)
                    .toImage();
    }
    icons.insert(key, image);
    return image;
}

}  // namespace

bool ResultsTabView::isInlinePreviewPending() const { return previewTimer_->isActive() || runningPreviewDecodes_ > 0; }

void ResultsTabView::loadInlinePreview(const FileRecord& file) {
    cancelInlinePreview();
    if (std::optional<QImage> cached = PreviewImageCache::shared().object(file.url.path())) {
        setInlinePreviewImage(*cached);
        return;
    }
    inlinePreviewImage_ = placeholderIcon(file.url, palette(), devicePixelRatioF());
    inlinePreviewIsPlaceholder_ = true;
    previewColumn_->setImage(inlinePreviewImage_);
    previewRequest_ = PreviewRequest{file.id, file.url};
    previewTimer_->start();
}

void ResultsTabView::startInlinePreviewDecode() {
    if (!previewRequest_) return;
    const PreviewRequest request = std::move(*previewRequest_);
    previewRequest_.reset();
    std::optional<double> ratio;
    if (services_.screenPixelRatio) ratio = services_.screenPixelRatio();
    else if (const QScreen* screen = QGuiApplication::primaryScreen()) ratio = screen->devicePixelRatio();
    const int side = inlinePreviewPixelSide(ratio);
    const double scale = ratio && *ratio > 0 ? *ratio : 2.0;

    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    previewCancelled_ = cancelled;
    ++runningPreviewDecodes_;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, request] {
        --runningPreviewDecodes_;
        watcher->deleteLater();
        const QImage image = watcher->result();
        if (image.isNull()) return;
        const FileRecord* current = currentSelectedFile();
        if (!current || current->id != request.fileID) return;  // the selection moved on
        PreviewImageCache::shared().insert(request.url.path(), image);
        setInlinePreviewImage(image);
        emit inlinePreviewLoaded();
    });
    watcher->setFuture(QtConcurrent::run([decoder = services_.previewDecoder, cancelled, url = request.url, side, scale] {
        QImage image = decoder->thumbnail(url, side);
        if (cancelled->load()) return QImage();
        if (!image.isNull()) {
            image.setDevicePixelRatio(scale);  // its size in points
            return image;
        }
        image = decoder->imagePreview(url);  // its size in points is its pixel size
        return cancelled->load() ? QImage() : image;
    }));
}

void ResultsTabView::cancelInlinePreview() {
    previewTimer_->stop();
    previewRequest_.reset();
    if (previewCancelled_) previewCancelled_->store(true);
    previewCancelled_.reset();
}

void ResultsTabView::clearInlinePreview() {
    cancelInlinePreview();
    inlinePreviewImage_ = QImage();
    inlinePreviewIsPlaceholder_ = false;
    previewColumn_->setImage(QImage());
}

// ---- Access to the previewed file's source -------------------------------

std::optional<FileURL> ResultsTabView::beginAccess(const Uuid& source) {
    return services_.beginAccess ? services_.beginAccess(source) : model_.beginAccess(source);
}

void ResultsTabView::endAccess(const Uuid& source) {
    if (services_.endAccess) services_.endAccess(source);
    else model_.endAccess(source);
}

void ResultsTabView::ensureAccess(const Uuid& source) {
    if (quickLookAccessSourceID_ == source) return;
    releaseQuickLookAccess();
    if (beginAccess(source)) quickLookAccessSourceID_ = source;
}

void ResultsTabView::releaseQuickLookAccess() {
    if (!quickLookAccessSourceID_) return;
    const Uuid source = *quickLookAccessSourceID_;
    quickLookAccessSourceID_.reset();
    endAccess(source);
}

// ---- The preview panel ----------------------------------------------------

void ResultsTabView::performQuickLook(const FileRecord& file) {
    if (quickLookAccessSourceID_ != file.sourceID) {
        releaseQuickLookAccess();
        if (!beginAccess(file.sourceID)) return;
        quickLookAccessSourceID_ = file.sourceID;
    }
    QuickLookController& controller = QuickLookController::shared();
    controller.updateSelection({file.url}, file.url);
    controller.showPanel();
}

void ResultsTabView::quickLookRequested() {
    if (!shown_) return;
    if (const FileRecord* file = currentSelectedFile()) performQuickLook(*file);
}

}  // namespace dorvane
