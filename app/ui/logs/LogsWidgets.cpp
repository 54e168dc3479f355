#include "LogsWidgets.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>

#include "KitColors.h"

namespace dorvane {

DividerLine::DividerLine(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DividerLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), dividerColor(palette()));
}

QColor dividerColor(const QPalette& palette) { return kit::withOpacity(kit::primaryColor(palette), 0.12); }

QLabel* wrappingLabel(const QString& text, kit::TextStyle style, QFont::Weight weight, kit::LabelTone tone,
                      QWidget* parent) {
    QLabel* label = kit::makeLabel(text, style, weight, tone, parent);
    label->setWordWrap(true);
    return label;
}

GlassButton* menuButton(const QString& text, GlassButton::Style style, QMenu* menu, QWidget* parent) {
    auto* button = new GlassButton(text, style, parent);
    menu->setParent(button, menu->windowFlags());
    QObject::connect(button, &QAbstractButton::clicked, button, [button, menu] {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

}  // namespace dorvane
