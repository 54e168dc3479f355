#pragma once
// Small pieces the scan tab's cards and popovers share: the info button with
// its explanation popover, a symbol drawn as a label, and the two tinted
// boxes (the accent hint and the thin-material tip).
#include <QColor>
#include <QFrame>
#include <QStringList>
#include <QToolButton>

class QLabel;

namespace dorvane {

class InfoButton;

// The desktop's named colours the scan tab uses for states.
namespace namedColor {
inline const QColor green{52, 199, 89};
inline const QColor yellow{255, 204, 0};
inline const QColor orange{255, 149, 0};
inline const QColor red{255, 59, 48};
}  // namespace namedColor

// An info button whose popover shows `texts` one below the other (callout,
// secondary), padded 12, spacing 8, `width` wide.
InfoButton* makeInfoButton(const QString& objectName, const QString& accessibleName, const QStringList& texts,
                           int width, QWidget* parent = nullptr);

// A symbol `px` square in a fixed colour, or in the accent when `color` is
// invalid (kept in step with the palette).
QLabel* makeSymbolLabel(const QString& symbolName, const QColor& color, int px, QWidget* parent = nullptr);
// The same in the secondary tone.
QLabel* makeSecondarySymbolLabel(const QString& symbolName, int px, QWidget* parent = nullptr);

// A flat button with a symbol in the secondary tone (kept in step with the
// palette), and text beside it when it has one.
class SymbolButton : public QToolButton {
    Q_OBJECT

public:
    SymbolButton(const QString& symbolName, int px, QWidget* parent = nullptr);
    void setSymbol(const QString& symbolName);

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();

    QString symbol_;
    int px_;
};

// A symbol-only button with a tooltip and accessible name.
SymbolButton* makeSymbolButton(const QString& objectName, const QString& symbolName, int px, const QString& help,
                               QWidget* parent = nullptr);

// A rounded box behind its children: the accent at `fillOpacity` with an
// inside border of the accent at `borderOpacity` (0: none), or the thin
// material when `accentTinted` is false.
class TintedBox : public QFrame {
    Q_OBJECT

public:
    TintedBox(bool accentTinted, double radius, double fillOpacity, double borderOpacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool accentTinted_;
    double radius_;
    double fillOpacity_;
    double borderOpacity_;
};

}  // namespace dorvane
