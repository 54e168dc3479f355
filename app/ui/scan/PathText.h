#pragma once
// How the scan tab shows paths: as selectable plain text, either wrapped onto
// as many lines as needed (anywhere, since a path may have no spaces) or on
// one line cut in the middle. A cut path keeps its whole text in the tooltip
// and copies whole.
#include <QLabel>
#include <QTextEdit>

namespace dorvane {

// Selectable text wrapped to the width it is given; its height follows.
class WrappedPathText : public QTextEdit {
    Q_OBJECT

public:
    explicit WrappedPathText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int lastHeight_ = -1;
};

// One line of selectable text cut at `mode` when too long.
class ElidedText : public QLabel {
    Q_OBJECT

public:
    ElidedText(const QString& text, Qt::TextElideMode mode, bool selectable, QWidget* parent = nullptr);

    QString fullText() const { return full_; }
    bool isElided() const { return QLabel::text() != full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void relayoutText();

    QString full_;
    Qt::TextElideMode mode_;
};

}  // namespace dorvane
