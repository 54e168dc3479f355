#pragma once
// Our preview panel: a window that shows one file of a list at a time
// (image, text, a PDF's first page, else icon, name, size and kind). Left
// and Right page through the list; Space and Escape close it. Files are
// decoded on a worker thread; a result that arrives after the panel moved
// on is dropped. Main thread only.
#include <QWidget>

#include <memory>
#include <vector>

#include "FileURL.h"
#include "PreviewLoader.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace dorvane {

class PreviewPanel : public QWidget {
    Q_OBJECT

public:
    explicit PreviewPanel(QWidget* parent = nullptr);
    ~PreviewPanel() override;

    // Replaces the list and shows the item at `index` (clamped).
    void setItems(std::vector<FileURL> items, int index);
    const std::vector<FileURL>& items() const { return items_; }
    int currentIndex() const { return index_; }
    void showNext();
    void showPrevious();

    // What is on screen; none while the current file is still decoding.
    const PreviewContent* content() const { return shown_.get(); }

signals:
    // The current file's preview is on screen.
    void contentShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void load();
    void display(std::unique_ptr<PreviewContent> content);
    void updateImage();
    void updateHeader();

    std::vector<FileURL> items_;
    int index_ = 0;
    quint64 generation_ = 0;  // of the request whose result may be shown
    std::unique_ptr<PreviewContent> shown_;
    QLabel* title_ = nullptr;
    QLabel* counter_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* image_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QWidget* info_ = nullptr;
    QLabel* infoIcon_ = nullptr;
    QLabel* infoName_ = nullptr;
    QLabel* infoDetail_ = nullptr;
};

}  // namespace dorvane
