/*
 * Builds the first-run screen as a centred glass card: a row of progress dots and a "Step n of 2"
 * label above a stacked widget that holds the two step pages. setStep is the single place the step
 * changes. It switches the page, relabels, repaints the dots (which ask dotColor for their colour
 * at paint time) and moves focus. Buttons either change step here or emit the add-source, continue
 * and skip signals. "Learn more…" opens the FAQ in a popover held by a guarded pointer, so a
 * closed popover reads as gone.
 */
#include "OnboardingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "GlassButton.h"
#include "GlassCard.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "LinkButton.h"
#include "Popover.h"
#include "TextStyles.h"
#include "UrlOpener.h"
#include "ViewFactories.h"

namespace dorvane {

using namespace kit;

namespace {

constexpr int kMinWidth = 700;
constexpr int kMinHeight = 420;
constexpr int kOuterPadding = 28;
constexpr int kCardMaxWidth = 720;
// Floor on the height of the inner widget that holds the dots and both pages.
constexpr int kCardMinContentHeight = 260;
constexpr int kDotSize = 6;
// The FAQ view is given exactly this fixed size inside its popover.
constexpr QSize kFAQSize(640, 480);

// One progress dot; its colour comes from the view.
class Dot : public QWidget {
public:
    // Keeps the view and its own index and asks for the colour on each paint, so calling update
    // after a step change is all it takes to follow the step.
    Dot(const OnboardingView* view, int index) : view_(view), index_(index) { setFixedSize(kDotSize, kDotSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(view_->dotColor(index_));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    const OnboardingView* view_;
    int index_;
};

// "Choose Locations…": the wide primary button of the second step, with a
// symbol, a title over a subtitle, and a chevron.
class ChooseLocationsButton : public GlassButton {
public:
    // Built with an empty title: the base class paints only the capsule and this class draws the
    // content itself. The accessible name carries the title instead.
    explicit ChooseLocationsButton(QWidget* parent) : GlassButton(QString(), Style::primary, parent) {
        setAccessibleName(QStringLiteral("Choose Locations\u2026"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // With the Fixed vertical policy the button's height is this hint, 77; its width expands from
    // a floor of 280.
    QSize sizeHint() const override { return {360, 72 + 5}; }
    QSize minimumSizeHint() const override { return {280, 72 + 5}; }

protected:
    void paintEvent(QPaintEvent* event) override {
        GlassButton::paintEvent(event);  // the capsule (no text)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Content is laid out in a body rect inset 2 at each side, 1 at the top and 4 at the
        // bottom.
        const QRectF body = QRectF(rect()).adjusted(2, 1, -2, -4);
        const QPointF centre = body.center();
        // Scales about the body's centre by the button's scale(), so the drawn content follows the
        // capsule when it scales. The translate, scale, translate order keeps the centre in place.
        painter.translate(centre);
        painter.scale(scale(), scale());
        painter.translate(-centre);
        const QColor color = labelColor();
        // Example: a body 72 high gives padX = 12 + 72/4 = 30 from each end.
        const double padX = 12 + body.height() / 4;  // clear of the capsule's round ends
        double x = body.left() + padX;
        // The symbol's square side is the pixel size of the 20 DemiBold system font plus 4.
        const int symbol = systemFont(20, QFont::DemiBold).pixelSize() + 4;
        painter.drawPixmap(QPointF(x, centre.y() - symbol / 2.0),
                           IconProvider::pixmap(QStringLiteral("externaldrive.badge.plus"), color, symbol,
                                                devicePixelRatioF()));
        x += symbol + 12;
        const QFont title = textFont(TextStyle::headline);
        const QFont subtitle = textFont(TextStyle::caption);
        const int titleHeight = QFontMetrics(title).height();
        const int subtitleHeight = QFontMetrics(subtitle).height();
        // Title and subtitle, with 4 between them, are centred as one block. Example: heights 20
        // and 14 give a 38 block, so top = centre.y − 19.
        const double top = centre.y() - (titleHeight + 4 + subtitleHeight) / 2.0;
        const int chevron = QFontMetrics(textFont(TextStyle::caption, QFont::DemiBold)).height();
        // The text rect stops short of the right padding, the chevron and a 12 gap; longer text is
        // clipped to it.
        const double textWidth = body.right() - padX - chevron - 12 - x;
        painter.setPen(color);
        painter.setFont(title);
        painter.drawText(QRectF(x, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Choose Locations\u2026"));
        painter.setPen(withOpacity(color, 0.75));
        painter.setFont(subtitle);
        painter.drawText(QRectF(x, top + titleHeight + 4, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Select folders or volumes to include in scans"));
        // The chevron is a square as tall as a caption DemiBold line, flush with the right padding
        // and vertically centred, at the subtitle's 0.75 opacity.
        painter.drawPixmap(QPointF(body.right() - padX - chevron, centre.y() - chevron / 2.0),
                           IconProvider::pixmap(QStringLiteral("chevron.right"), withOpacity(color, 0.75), chevron,
                                                devicePixelRatioF()));
    }
};

// Turns on word wrap and returns the same label, so labels can be wrapped inline inside addWidget
// calls.
QLabel* wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

}  // namespace

OnboardingView::OnboardingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onboardingView"));
    setMinimumSize(kMinWidth, kMinHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kOuterPadding, kOuterPadding, kOuterPadding, kOuterPadding);
    outer->addStretch(1);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    auto* card = new GlassCard(this);
    card->setObjectName(QStringLiteral("onboardingCard"));
    // Allows 4 for the shadow margin on each side, so the visible content is at most 720 wide.
    card->setMaximumWidth(kCardMaxWidth + 2 * 4);  // the card's shadow margins
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A stretch of 100 against 1 on each side: the card takes nearly all spare width up to its
    // maximum, and the side stretches centre it.
    centred->addWidget(card, 100);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);

    auto* inner = new QWidget(card);
    inner->setMinimumHeight(kCardMinContentHeight);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* progress = new QHBoxLayout;
    progress->setSpacing(6);
    progress->setContentsMargins(0, 0, 0, 20);
    // Each dot holds a pointer back to this view; the dots sit inside this view's own widget tree,
    // so they go with it.
    for (int i = 0; i < kStepCount; ++i) {
        dots_[i] = new Dot(this, i);
        dots_[i]->setObjectName(QStringLiteral("onboardingDot%1").arg(i));
        progress->addWidget(dots_[i]);
    }
    progress->addStretch(1);
    stepLabel_ = makeLabel(QString(), TextStyle::caption, LabelTone::tertiary, inner);
    stepLabel_->setObjectName(QStringLiteral("onboardingStepLabel"));
    progress->addWidget(stepLabel_);
    column->addLayout(progress);
    steps_ = new QStackedWidget(inner);
    // Page order must follow the Step values, because setStep uses stepIndex as the stacked
    // widget's index.
    steps_->addWidget(buildPromiseStep());
    steps_->addWidget(buildAddLocationsStep());
    column->addWidget(steps_, 1);
    card->addWidget(inner, 1);

    // Return continues on the first step. A window shortcut: under the FAQ
    // popover the popup takes the keys, so it stays inert there.
    returnShortcut_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
    enterShortcut_ = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    // Return and keypad Enter both continue. On the second step the handler does nothing, so
    // neither key finishes onboarding.
    for (QShortcut* shortcut : {returnShortcut_, enterShortcut_})
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (step_ == Step::promise) setStep(Step::addLocations);
        });
    // During construction this sets the label and the dot colours, but focus is not taken because
    // Continue is not yet visible; showEvent takes it later.
    setStep(Step::promise);
}

QWidget* OnboardingView::buildPromiseStep() {
    // Created without a parent; adding it to the stacked widget gives it one.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = makeLabel(QStringLiteral("Find exact duplicate files"), TextStyle::largeTitle, QFont::Bold,
                            LabelTone::primary, page);
    title->setObjectName(QStringLiteral("onboarding.promise.title"));
    column->addWidget(wrapped(title));
    column->addWidget(wrapped(makeLabel(
        QStringLiteral("We only flag files that are byte-for-byte identical, using a smart approach to stay accurate "
                       "and fast."),
        TextStyle::title3, LabelTone::secondary, page)));
    column->addWidget(wrapped(makeLabel(
        QStringLiteral("You stay in control with a secure, App-Store-friendly access flow that remembers approved "
                       "locations and keeps scanning seamless."),
        TextStyle::subheadline, LabelTone::tertiary, page)));
    column->addStretch(1);
    auto* actions = new QHBoxLayout;
    auto* learnMore = new LinkButton(QStringLiteral("Learn more\u2026"), page);
    learnMore->setObjectName(QStringLiteral("onboarding.learnMore"));
    connect(learnMore, &QAbstractButton::clicked, this, &OnboardingView::showFAQ);
    // Kept as the anchor that the FAQ popover opens at.
    learnMore_ = learnMore;
    actions->addWidget(learnMore);
    actions->addStretch(1);
    auto* next = new GlassButton(QStringLiteral("Continue"), GlassButton::Style::primary, page);
    next->setObjectName(QStringLiteral("onboarding.continue"));
    connect(next, &QAbstractButton::clicked, this, [this] { setStep(Step::addLocations); });
    actions->addWidget(next);
    // Kept so focusStep can give it focus on the first step.
    continue_ = next;
    column->addLayout(actions);
    return page;
}

QWidget* OnboardingView::buildAddLocationsStep() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* title =
        makeLabel(QStringLiteral("Add locations"), TextStyle::largeTitle, QFont::Bold, LabelTone::primary, page);
    title->setObjectName(QStringLiteral("onboarding.add.title"));
    column->addWidget(wrapped(title));
    column->addWidget(wrapped(makeLabel(QStringLiteral("Pick folders or mounted volumes to scan. You can add more anytime."),
                                        TextStyle::title3, LabelTone::secondary, page)));
    auto* choose = new ChooseLocationsButton(page);
    choose->setObjectName(QStringLiteral("onboarding.addSource"));
    // "Choose Locations…" and "Add another location" both emit the same signal; the view adds
    // nothing itself and leaves the picking to the root view.
    connect(choose, &QAbstractButton::clicked, this, &OnboardingView::addSourceRequested);
    column->addWidget(choose);
    chooseLocations_ = choose;
    auto* another = new GlassButton(QStringLiteral("Add another location"), GlassButton::Style::control, page);
    another->setObjectName(QStringLiteral("onboarding.addAnother"));
    another->setSymbol(QStringLiteral("plus"));
    another->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(another, &QAbstractButton::clicked, this, &OnboardingView::addSourceRequested);
    column->addWidget(another);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    auto* back = new GlassButton(QStringLiteral("Back"), GlassButton::Style::control, page);
    back->setObjectName(QStringLiteral("onboarding.back"));
    connect(back, &QAbstractButton::clicked, this, [this] { setStep(Step::promise); });
    actions->addWidget(back);
    actions->addStretch(1);
    auto* finish = new GlassButton(QStringLiteral("Continue"), GlassButton::Style::primary, page);
    finish->setObjectName(QStringLiteral("onboarding.finish"));
    // Finishing is left to the root view through continueRequested; this view does not leave the
    // step on its own.
    connect(finish, &QAbstractButton::clicked, this, &OnboardingView::continueRequested);
    actions->addWidget(finish);
    auto* skip = new QPushButton(QStringLiteral("Skip for now"), page);
    skip->setObjectName(QStringLiteral("onboarding.skip"));
    skip->setFlat(true);
    skip->setCursor(Qt::PointingHandCursor);
    setTextStyle(skip, TextStyle::footnote);
    setLabelTone(skip, LabelTone::tertiary);
    connect(skip, &QAbstractButton::clicked, this, &OnboardingView::skipRequested);
    actions->addWidget(skip);
    // The actions, and 10 below them the legal line.
    auto* bottom = new QVBoxLayout;
    bottom->setSpacing(10);
    bottom->addLayout(actions);
    column->addLayout(bottom);

    auto* legal = new QHBoxLayout;
    legal->setSpacing(4);
    auto* terms = new LinkButton(QStringLiteral("Terms"), page);
    terms->setObjectName(QStringLiteral("onboarding.terms"));
    auto* privacy = new LinkButton(QStringLiteral("Privacy policy"), page);
    privacy->setObjectName(QStringLiteral("onboarding.privacy"));
    for (LinkButton* link : {terms, privacy}) setTextStyle(link, TextStyle::caption);
    // Both links open addresses taken from AppSettings through whatever UrlOpener is current.
    connect(terms, &QAbstractButton::clicked, this, [] { UrlOpener::current().open(AppSettings::termsURL()); });
    connect(privacy, &QAbstractButton::clicked, this,
            [] { UrlOpener::current().open(AppSettings::privacyPolicyURL()); });
    legal->addWidget(makeLabel(QStringLiteral("By continuing you agree to the"), TextStyle::caption,
                               LabelTone::secondary, page));
    legal->addWidget(terms);
    legal->addWidget(makeLabel(QStringLiteral("and"), TextStyle::caption, LabelTone::secondary, page));
    legal->addWidget(privacy);
    legal->addStretch(1);
    bottom->addLayout(legal);
    return page;
}

void OnboardingView::setStep(Step step) {
    step_ = step;
    // stepIndex is the enum's integer: 0 for promise, 1 for addLocations.
    steps_->setCurrentIndex(stepIndex());
    stepLabel_->setText(stepText());
    // Dots read their colour when painted, so update is all they need.
    for (QWidget* dot : dots_) dot->update();
    focusStep();
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Both the first showing and any later show caused by the program move focus; this is where
    // the focus deferred from setStep during construction finally lands.
    if (!event->spontaneous()) focusStep();  // not when the window comes back from the taskbar
}

void OnboardingView::focusStep() {
    QWidget* target = step_ == Step::promise ? continue_ : chooseLocations_;
    // Focus is set only on a visible target. While the view is hidden, focus is left for
    // showEvent.
    if (target && target->isVisible()) target->setFocus(Qt::OtherFocusReason);
}

QString OnboardingView::stepText() const {
    // Example: on the second step this reads "Step 2 of 2".
    return QStringLiteral("Step %1 of %2").arg(stepIndex() + 1).arg(kStepCount);
}

QColor OnboardingView::dotColor(int index) const {
    // Dots up to and including the current step take the accent. On the second step (index 1) both
    // dots are accent; on the first only dot 0 is.
    if (index <= stepIndex()) return accentColor(this);
    return withOpacity(primaryColor(palette()), 0.15);
}

void OnboardingView::showFAQ() {
    // A second click while the popover is visible does nothing. Once it is closed, faq_ is null
    // after deletion (or the popover is hidden), and a fresh popover is built.
    if (isFAQShown()) return;
    auto* popover = new Popover(this);
    popover->setObjectName(QStringLiteral("onboardingFAQ"));
    popover->setAccessibleName(QStringLiteral("FAQ"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The FAQ view brings its own Done button, which closes the popover.
    QWidget* faq = viewFactories().faq(true, nullptr);
    faq->setFixedSize(kFAQSize);
    faq->setBackgroundRole(QPalette::Window);  // as in the FAQ window, inside the popover's frame
    faq->setAutoFillBackground(true);
    popover->setContent(faq);
    // Guarded pointer: WA_DeleteOnClose deletes the popover when it closes, and faq_ then reads as
    // null.
    faq_ = popover;
    popover->showFor(learnMore_);
}

bool OnboardingView::isFAQShown() const { return faq_ && faq_->isVisible(); }

}  // namespace dorvane
