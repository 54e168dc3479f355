#pragma once
// The block shown where a list or a detail has nothing to show: a large
// symbol, a bold title, a centred message and an optional hint line, centred
// in all the space it is given, on a rounded glass background.
#include <QFrame>

class QLabel;

namespace dorvane {

class EmptyStateView : public QFrame {
    Q_OBJECT

public:
    EmptyStateView(const QString& title, const QString& message, const QString& systemImage,
                   const QString& nextHint = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setMessage(const QString& message);
    void setSystemImage(const QString& symbolName);
    // An empty hint hides the hint line.
    void setNextHint(const QString& hint);

    QString title() const;
    QString message() const;
    QString systemImage() const { return systemImage_; }
    QString nextHint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateSymbol();

    QString systemImage_;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* hint_ = nullptr;
};

}  // namespace dorvane
