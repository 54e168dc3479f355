#pragma once
// The debug details' panels: a title over a selectable, wrapping monospaced
// text (a word wider than the panel passes its edge: letWordsPassTheEdge)
// on a thin material with rounded corners (radius 10, padding 10), in
// the secondary colour or in one tint; and the row that shows panels side
// by side when their unwrapped text fits the width, else stacked.
#include <QColor>
#include <QList>
#include <QWidget>

class QBoxLayout;
class QLabel;

namespace dorvane {

class McpInfoPanel : public QWidget {
    Q_OBJECT

public:
    // An invalid `tint` draws title and text in the secondary colour; a valid
    // one draws them in textColor().
    explicit McpInfoPanel(const QString& title, const QColor& tint = {}, QWidget* parent = nullptr);
    // The tint, darker or lighter where it would read below 4.5:1 on the
    // panel in the current theme.
    QColor textColor() const;

    void setBody(const QString& text);
    QString title() const;
    QString body() const;
    QLabel* bodyLabel() const { return body_; }
    // The width that shows every line unwrapped.
    int idealWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTint();

    QColor tint_;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
};

class McpPanelRow : public QWidget {
    Q_OBJECT

public:
    explicit McpPanelRow(QList<McpInfoPanel*> panels, QWidget* parent = nullptr);
    bool isSideBySide() const;
    // Looks again at whether the panels fit (after their texts changed).
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<McpInfoPanel*> panels_;
    QBoxLayout* layout_ = nullptr;
};

}  // namespace dorvane
