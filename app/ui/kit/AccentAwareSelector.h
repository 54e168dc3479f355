#pragma once
// A single-choice drop-down tinted with the accent: the closed control shows a
// label; a click opens a popover below it with one row per option, the
// current one checked, the row under the pointer and the selected row tinted.
// Picking a row reports the option through `optionSelected` and closes the
// popover. The selector keeps no copy of the choice: the caller sets
// `selected` from its own state after each pick.
//
// Two forms: the compact one takes its label's natural width; the stretched
// one (`setStretchedLabel(true)`) spans its row, leading-aligned, with a
// clickable area over the whole row. Main thread only.
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace dorvane {

class Popover;

class AccentAwareSelector : public QWidget {
    Q_OBJECT

public:
    struct Option {
        QVariant value;  // compared with ==
        QString text;    // the row's content (plain text)
        QColor dot = {};  // when valid: a 12-point colour dot before the text
    };

    explicit AccentAwareSelector(QWidget* parent = nullptr);

    void setOptions(QList<Option> options);
    const QList<Option>& options() const { return options_; }
    // The caller's current choice; a value not among the options checks no row.
    void setSelected(const QVariant& value);
    QVariant selected() const { return selected_; }

    // The label: by default the selected option's text and a chevron (after
    // `title` when one is set, the value then trailing). A caller's own label
    // widget replaces it.
    void setTitle(const QString& title);
    void setLabelWidget(QWidget* label);
    void setStretchedLabel(bool stretched);
    bool isStretchedLabel() const { return stretched_; }
    // Wraps the default label in the glass control capsule.
    void setCapsule(bool capsule);

    // Popover state.
    bool isPresented() const;
    void present();
    void dismiss();
    Popover* popover() const { return popover_; }
    // The row buttons while presented (objectName "option_<index>"): radio
    // buttons to assistive tools, the selected option's checked.
    QList<QAbstractButton*> rowButtons() const;

    // Hover tracking of the rows.
    std::optional<QVariant> hoveredOption() const { return hovered_; }
    void rowEntered(const QVariant& value);
    void rowLeft(const QVariant& value);

    // A row's fill: the accent at 0.18 under the pointer, at 0.12 when
    // selected, else clear.
    QColor backgroundColor(const QVariant& value) const;
    static QColor backgroundColor(const QVariant& value, const std::optional<QVariant>& hovered,
                                  const QVariant& selected, const QColor& accent);

    QAbstractButton* button() const { return button_; }

signals:
    void optionSelected(const QVariant& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildLabel();
    void buildRows();
    void pick(const QVariant& value);

    QList<Option> options_;
    QVariant selected_;
    std::optional<QVariant> hovered_;
    QString title_;
    bool stretched_ = false;
    bool capsule_ = false;
    bool customLabel_ = false;
    QAbstractButton* button_ = nullptr;
    QWidget* labelHost_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* chevron_ = nullptr;
    Popover* popover_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rows_ = nullptr;
};

}  // namespace dorvane
