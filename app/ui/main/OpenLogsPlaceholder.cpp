/*
 * Fills the Logs tab with a short note, centred, that logs open in their own window, and an "Open
 * Logs" button that runs the callback it is given.
 */
#include "OpenLogsPlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "GlassButton.h"
#include "TextStyles.h"

namespace dorvane {

namespace {
constexpr int kSpacing = 12;
}

// The callback is moved into the button's handler; an empty callback leaves the button doing
// nothing.
OpenLogsPlaceholder::OpenLogsPlaceholder(std::function<void()> onOpen, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("openLogsPlaceholder"));
    // The label and the button start without a parent; the layout makes them children of this
    // widget.
    auto* text = kit::makeLabel(QStringLiteral("Logs open in a separate window."), kit::TextStyle::subheadline,
                                kit::LabelTone::secondary);
    text->setObjectName(QStringLiteral("openLogsText"));
    auto* button = new GlassButton(QStringLiteral("Open Logs"), GlassButton::Style::primary);
    button->setObjectName(QStringLiteral("openLogsButton"));
    connect(button, &GlassButton::clicked, this, [onOpen = std::move(onOpen)] {
        if (onOpen) onOpen();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kSpacing);
    // Stretches above and below centre the two widgets vertically.
    layout->addStretch();
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
}

}  // namespace dorvane
