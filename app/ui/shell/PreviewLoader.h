#pragma once
// What the preview panel shows of one file, decoded off the main thread:
// an image (scaled to fit), the start of a text file, the first page of a
// PDF, or else the file's name, size and kind. Only regular files are
// opened (never FIFOs, devices or folders), only for reading, and nothing
// is ever handed to another program.
#include <QImage>
#include <QSize>
#include <QString>

#include "FileURL.h"

namespace dorvane {

struct PreviewContent {
    enum class Kind { image, text, pdf, info };
    Kind kind = Kind::info;
    QImage image;      // image, or the PDF's first page
    QString text;      // text: at most the first 256 KiB, bad UTF-8 replaced
    bool textTruncated = false;
    QString name;      // the file name for display
    qint64 size = -1;  // -1 when unknown
    QString kindText;  // e.g. "PNG image", "Folder"
    QString error;     // why the file could not be read, if it could not
};

inline constexpr qint64 kPreviewTextLimit = 256 * 1024;

// Any thread. `maxImageSize` bounds the decoded image (the aspect ratio kept).
PreviewContent loadPreview(const FileURL& url, QSize maxImageSize = QSize(1600, 1600));

}  // namespace dorvane
