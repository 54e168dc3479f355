/*
 * Compile-time constants for the kit's controls, grouped by component, with light and dark pairs
 * where a value differs by theme. Being inline constexpr, each has one definition shared by every
 * file that includes this header. The painting helpers combine them with palette colours: the
 * capsule outline, for example, is primary colour at kCapsuleBorderPrimary opacity, stroked
 * kCapsuleBorderWidth wide.
 */
#pragma once
// The numbers of the shared controls, in one place: every component of the
// kit draws with these and nothing else. Lengths are device-independent pixels,
// opacities 0..1, durations milliseconds.
namespace dorvane::kit::metrics {

// GlassCard
inline constexpr int kCardSpacing = 12;          // between title and content
// Extra space under the card title, on top of kCardSpacing.
inline constexpr int kCardTitleBottomPadding = 2;
// Inset of a card's content from its body on every side.
inline constexpr int kCardPadding = 18;
inline constexpr double kCardCornerRadius = 14;
// Opacity of the white fill laid over the card body: about twice as strong in the light theme as
// in the dark.
inline constexpr double kCardWhiteFillLight = 0.42;
inline constexpr double kCardWhiteFillDark = 0.06;
// Shadow colour opacity; a dark window needs a stronger shadow to show at all.
inline constexpr double kCardShadowLight = 0.07;
inline constexpr double kCardShadowDark = 0.22;
// With paintShadow, a blur of 8 and an offset of 3 put the outermost ring 4.8 px out to the sides,
// 1.8 px above and 7.8 px below the body.
inline constexpr double kCardShadowBlur = 8;
inline constexpr double kCardShadowOffsetY = 3;
// White inner highlight edge, paired with kCardWhiteBorderWidth.
inline constexpr double kCardWhiteBorderLight = 0.72;
inline constexpr double kCardWhiteBorderDark = 0.14;
inline constexpr double kCardWhiteBorderWidth = 0.8;
// Primary-colour outline, thinner than the white edge.
inline constexpr double kCardPrimaryBorderLight = 0.08;
inline constexpr double kCardPrimaryBorderDark = 0.16;
inline constexpr double kCardPrimaryBorderWidth = 0.5;
// Room around a card's body for its shadow (left, top, right, bottom).
inline constexpr int kCardShadowMarginX = 4;
// Smaller than the side margin because the shadow's offset moves it down, away from the top edge.
inline constexpr int kCardShadowMarginTop = 2;
inline constexpr int kCardShadowMarginBottom = 7;

// Buttons: control, primary, danger
inline constexpr int kControlPaddingX = 12;
// Padding of an ordinary control button; primary buttons use the slightly larger kPrimaryPadding
// pair.
inline constexpr int kControlPaddingY = 7;
inline constexpr int kPrimaryPaddingX = 14;
inline constexpr int kPrimaryPaddingY = 8;
inline constexpr double kButtonBorderWidth = 0.8;
// Opacity of the primary colour in a control button's border.
inline constexpr double kControlBorderPrimary = 0.14;
inline constexpr double kControlDisabledOpacity = 0.55;
// Primary fill opacity by state: rest, pressed and disabled. Pressed is lighter than rest, and
// disabled is lightest.
inline constexpr double kPrimaryFillEnabled = 0.95;
inline constexpr double kPrimaryFillPressed = 0.84;
inline constexpr double kPrimaryFillDisabled = 0.42;
// Opacity of the white edge on a primary button.
inline constexpr double kPrimaryBorderWhite = 0.55;
inline constexpr double kPrimaryShadow = 0.14;
// Red, green and blue components (0..1) of the danger fill.
inline constexpr double kDangerRed = 0.78, kDangerGreen = 0.20, kDangerBlue = 0.20;
// Danger fill opacity by state, counterpart of the kPrimaryFill trio.
inline constexpr double kDangerFillEnabled = 0.94;
inline constexpr double kDangerFillPressed = 0.86;
inline constexpr double kDangerFillDisabled = 0.44;
inline constexpr double kDangerBorderWhite = 0.36;
inline constexpr double kDangerShadow = 0.16;
// Weaker shadow opacity and shorter radius while a button is held down.
inline constexpr double kPressedShadow = 0.08;
inline constexpr double kShadowRadius = 4;
inline constexpr double kPressedShadowRadius = 2;
// With paintShadow, radius 4 and offset 2 reach 2.4 px sideways, 0.4 px above and 4.4 px below the
// capsule.
inline constexpr double kShadowOffsetY = 2;
// White label opacity, the values filledButtonLabel documents for enabled and disabled.
inline constexpr double kLabelWhiteEnabled = 0.96;
inline constexpr double kLabelWhiteDisabled = 0.65;
// Scale while pressed: a 200 px wide button shrinks by 3 px.
inline constexpr double kPressedScale = 0.985;
// Duration of the press scale and shadow change.
inline constexpr int kPressAnimationMs = 120;
// Room around a button's capsule for its shadow (left, top, right, bottom).
inline constexpr int kButtonShadowMarginX = 2;
inline constexpr int kButtonShadowMarginTop = 1;
inline constexpr int kButtonShadowMarginBottom = 4;

// Control capsule
inline constexpr int kCapsulePaddingX = 10;
// Vertical padding of the capsule; its corner radius follows from the height, as capsulePath uses
// half the shorter side.
inline constexpr int kCapsulePaddingY = 6;
// Opacity of the primary colour in the capsule outline drawn by paintGlassCapsule.
inline constexpr double kCapsuleBorderPrimary = 0.14;
inline constexpr double kCapsuleBorderWidth = 0.8;

// EmptyStateView
inline constexpr int kEmptySpacing = 12;
// Point size of the empty state's symbol.
inline constexpr int kEmptySymbolPoints = 34;
inline constexpr int kEmptyPadding = 24;
inline constexpr double kEmptyCornerRadius = 12;
// Opacity of the primary colour in the empty state's 1 px outline.
inline constexpr double kEmptyBorderPrimary = 0.06;
inline constexpr double kEmptyBorderWidth = 1;

// Step strip
inline constexpr int kStripSpacing = 8;
// Length of the line joining two steps.
inline constexpr int kStripConnectorWidth = 26;
inline constexpr double kStripConnectorHeight = 1.5;
// Connector opacity behind the current step (done) and ahead of it.
inline constexpr double kStripConnectorDone = 0.55;
inline constexpr double kStripConnectorAhead = 0.12;
inline constexpr int kStripPaddingX = 20;
inline constexpr int kStripPaddingY = 12;
inline constexpr int kStepLabelSpacing = 6;
// Fixed width of each step column, circle and label together.
inline constexpr int kStepWidth = 110;
// Ring diameters around the 28 px step circle: the pulse ring at 38 and the current step's ring at
// 34.
inline constexpr int kStepPulseRing = 38;
inline constexpr double kStepPulseRingOpacity = 0.26;
inline constexpr double kStepPulseRingWidth = 1.4;
inline constexpr int kStepCircle = 28;
inline constexpr int kStepCurrentRing = 34;
inline constexpr double kStepCurrentRingOpacity = 0.3;
inline constexpr double kStepCurrentRingWidth = 2;
inline constexpr int kStepSymbolPoints = 11;
// Point size and padding of the small "next" badge.
inline constexpr int kNextBadgePoints = 9;
inline constexpr int kNextBadgePaddingX = 6;
inline constexpr int kNextBadgePaddingY = 2;
inline constexpr double kNextBadgeFill = 0.18;
// Pulse peak scale: a 28 px circle grows to about 33 px.
inline constexpr double kPulsePeakScale = 1.18;
// Pulse timing in milliseconds.
inline constexpr int kPulseGrowMs = 140;
inline constexpr int kPulseSettleDelayMs = 140;
inline constexpr int kPulseSettleMs = 220;
inline constexpr int kPulseEndMs = 420;

// Accent-aware selector
inline constexpr int kSelectorMinWidth = 220;
inline constexpr int kSelectorMaxWidth = 340;
inline constexpr int kSelectorMaxHeight = 280;
inline constexpr int kSelectorStackSpacing = 4;
inline constexpr int kSelectorStackPadding = 8;
inline constexpr int kSelectorRowSpacing = 10;
// Least horizontal gap kept between a row's parts.
inline constexpr int kSelectorRowMinGap = 12;
inline constexpr int kSelectorRowPaddingX = 10;
inline constexpr int kSelectorRowPaddingY = 7;
inline constexpr double kSelectorRowRadius = 7;
// Hover fill is stronger than the selected fill, so hovering a selected row still shows.
inline constexpr double kSelectorHoverFill = 0.18;
inline constexpr double kSelectorSelectedFill = 0.12;
inline constexpr int kSelectorDotSize = 12;     // an option's colour dot
inline constexpr int kSelectorDotSpacing = 8;

// Popover
inline constexpr int kPopoverGap = 4;            // between anchor and popover
inline constexpr double kPopoverCornerRadius = 10;
// Room around the popover for its shadow.
inline constexpr int kPopoverShadowMargin = 8;

}  // namespace dorvane::kit::metrics
