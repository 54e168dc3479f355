/*
 * Wraps one content widget in a horizontal layout, padded by the capsule metrics, and paints the
 * glass capsule behind it. The layout is created in the constructor, so setContent can always add
 * to it. The Maximum horizontal policy keeps the capsule from growing past its content.
 */
#include "GlassCapsule.h"

#include <QHBoxLayout>
#include <QPainter>

#include "KitMetrics.h"
#include "KitPainting.h"

namespace dorvane {

using namespace kit::metrics;

GlassCapsule::GlassCapsule(QWidget* content, QWidget* parent) : QFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kCapsulePaddingX, kCapsulePaddingY, kCapsulePaddingX, kCapsulePaddingY);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (content) setContent(content);
}

void GlassCapsule::setContent(QWidget* content) {
    // Deleting the old content also takes it out of the layout before the new one is added.
    if (content_) delete content_;
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

void GlassCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kit::paintGlassCapsule(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette());
}

GlassCapsule* glassControlCapsule(QWidget* control, QWidget* parent) { return new GlassCapsule(control, parent); }

}  // namespace dorvane
