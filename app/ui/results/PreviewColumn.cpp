/*
 * Shows the selected file's preview. A stacked widget switches between a placeholder page and a
 * file page that holds the image frame and the file name. setFile chooses the page and the name,
 * and setImage hands the decoded image to the frame. The frame spins a ring of ticks while it is
 * visible and has no image. The name is re-elided to the label's width whenever the file or the
 * column's size changes.
 */
#include "PreviewColumn.h"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "DisplayText.h"
#include "FileRecord.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "TextStyles.h"

namespace dorvane {

namespace {
constexpr int kStandardPadding = 12;
}

// The rounded panel with the image, or a spinner in the accent colour.
class PreviewColumn::Frame : public QWidget {
public:
    // Each 80 ms tick turns the ring by 30 degrees, so one full turn takes 12 steps, or 960 ms.
    explicit Frame(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("previewFrame"));
        spin_.setInterval(80);
        connect(&spin_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }
    // A null image starts the spinner, if the frame is visible, and a non-null image stops it.
    void setImage(const QImage& image) {
        image_ = image;
        updateSpinner();
        update();
    }
    const QImage& image() const { return image_; }

protected:
    // The timer runs only while the frame is shown. Showing it restarts the timer if there is
    // still no image, and hiding it stops the timer.
    void showEvent(QShowEvent*) override { updateSpinner(); }
    void hideEvent(QHideEvent*) override { spin_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withOpacity(kit::primaryColor(palette()), 0.05));
        painter.drawPath(kit::roundedPath(QRectF(rect()), 10));
        if (!image_.isNull()) {
            // The image's device-independent size is scaled up or down to fit the area inset by 10
            // pixels, keeping the aspect ratio, and is then centred. For example, a 400×200 image
            // in a 180×180 area is drawn at 180×90, starting 45 pixels down.
            const QRectF area = QRectF(rect()).adjusted(10, 10, -10, -10);
            QSizeF size = image_.deviceIndependentSize();
            size.scale(area.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                                     size.width(), size.height()),
                              image_);
            return;
        }
        // A ring of twelve ticks, the brightest one turning.
        const QColor accent = kit::accentColor(palette());
        painter.translate(rect().center());
        for (int i = 0; i < 12; ++i) {
            QColor tick = accent;
            // Opacity grows from 0.15 to 1.0 with the tick's angle past angle_. With angle_ at 0,
            // tick 0 gets 0.15 and tick 11 (330°) gets about 0.93, so the tick at angle_ is the
            // faintest and the one just before it is the brightest.
            tick.setAlphaF(float(0.15 + 0.85 * ((i * 30 + 360 - angle_) % 360) / 360.0));
            painter.setPen(QPen(tick, 2.2, Qt::SolidLine, Qt::RoundCap));
            // Each tick runs from radius 6 to radius 10 around the centre. The 30-degree rotation
            // after each tick spaces the twelve ticks around the full circle.
            painter.drawLine(QPointF(0, -6), QPointF(0, -10));
            painter.rotate(30);
        }
    }

private:
    void updateSpinner() {
        if (image_.isNull() && isVisible()) spin_.start();
        else spin_.stop();
    }
    QImage image_;
    QTimer spin_;
    int angle_ = 0;
};

// Page 0 is the placeholder and page 1 is the file page. setFile and showsPlaceholder both depend
// on this order.
PreviewColumn::PreviewColumn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kStandardPadding, 8, kStandardPadding, 0);
    column->setSpacing(10);
    stack_ = new QStackedWidget(this);

    auto* placeholder = new QWidget(stack_);
    placeholder->setObjectName(QStringLiteral("previewPlaceholder"));
    auto* placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->setSpacing(8);
    placeholderLayout->addStretch(1);
    auto* symbol = new QLabel(placeholder);
    // The symbol is sized at the title2 pixel size plus 4 and rendered at the widget's device
    // pixel ratio at construction.
    symbol->setPixmap(IconProvider::pixmap(QStringLiteral("doc.viewfinder"), kit::secondaryColor(palette()),
                                           kit::pixelSize(kit::TextStyle::title2) + 4, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(symbol);
    auto* hint = kit::makeLabel(QStringLiteral("Select a file to preview"), kit::TextStyle::caption,
                                kit::LabelTone::secondary, placeholder);
    hint->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(hint);
    placeholderLayout->addStretch(1);
    stack_->addWidget(placeholder);

    auto* filePage = new QWidget(stack_);
    auto* fileLayout = new QVBoxLayout(filePage);
    fileLayout->setContentsMargins(0, 0, 0, 8);
    fileLayout->setSpacing(6);
    frame_ = new Frame(filePage);
    fileLayout->addWidget(frame_, 1);
    name_ = kit::makeLabel(QString(), kit::TextStyle::caption, kit::LabelTone::secondary, filePage);
    name_->setObjectName(QStringLiteral("previewFileName"));
    name_->setContentsMargins(kStandardPadding, 0, kStandardPadding, 0);
    // An Ignored horizontal policy lets the label shrink below the width of its text, so a long
    // name cannot widen the column. updateName elides the name to fit instead.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fileLayout->addWidget(name_);
    stack_->addWidget(filePage);
    column->addWidget(stack_, 1);
}

// A null file shows the placeholder and clears the name and its tooltip. The frame's image is left
// unchanged here and is set only through setImage.
void PreviewColumn::setFile(const FileRecord* file) {
    stack_->setCurrentIndex(file ? 1 : 0);
    fullName_ = file ? displayText(file->url.lastPathComponent()) : QString();
    name_->setToolTip(fullName_);
    updateName();
}

void PreviewColumn::updateName() {
    // The width is the label's width minus its side margins, but never less than 40 pixels.
    // Eliding in the middle keeps both the start of the name and its extension visible.
    const int width = name_->width() - name_->contentsMargins().left() - name_->contentsMargins().right();
    name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideMiddle, std::max(40, width)));
}

// The base class handles the resize first, and then the name is re-elided to the label's new
// width.
void PreviewColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateName();
}

void PreviewColumn::setImage(const QImage& image) { frame_->setImage(image); }

const QImage& PreviewColumn::image() const { return frame_->image(); }

bool PreviewColumn::showsPlaceholder() const { return stack_->currentIndex() == 0; }

}  // namespace dorvane
