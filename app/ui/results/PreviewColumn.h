#pragma once
// The third column of the "Duplicate groups and files" card: the frame of the
// selected file's preview. Without a file it asks the user to select one;
// with a file it shows the preview image fitted into a rounded panel, or a
// spinner until an image arrives, and the file's name below. Loading the
// image is not this column's business: whoever loads it calls setImage().
#include <QImage>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace dorvane {

struct FileRecord;

class PreviewColumn : public QWidget {
    Q_OBJECT

public:
    explicit PreviewColumn(QWidget* parent = nullptr);

    // The current file (none: the placeholder). The name is copied.
    void setFile(const FileRecord* file);
    // The preview of the current file; a null image shows the spinner.
    void setImage(const QImage& image);
    const QImage& image() const;
    bool showsPlaceholder() const;
    QLabel* nameLabel() const { return name_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateName();

    class Frame;
    QStackedWidget* stack_ = nullptr;
    Frame* frame_ = nullptr;
    QLabel* name_ = nullptr;
    QString fullName_;
};

}  // namespace dorvane
