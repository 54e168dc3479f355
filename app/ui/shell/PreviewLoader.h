#pragma once
// What the preview panel shows of one file, decoded off the main thread:
// an image (scaled to fit), the start of a text file, the first page of a
// PDF, or else the file's name, size and kind. Only regular files are
// opened (never FIFOs, devices or folders), only for reading, and nothing
// is ever handed to another program.
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <string>

#include <sys/stat.h>

#include "FileURL.h"

namespace dorvane {

struct PreviewContent {
    enum class Kind { image, text, pdf, info };
    Kind kind = Kind::info;
    QImage image;      // image, or the PDF's first page
    QString text;      // text: at most the first 256 KiB (isShowableText)
    bool textTruncated = false;
    QString name;      // the file name for display
    qint64 size = -1;  // -1 when unknown
    QString kindText;  // e.g. "PNG image", "Folder"
    QString error;     // why the file could not be read, if it could not
};

inline constexpr qint64 kPreviewTextLimit = 256 * 1024;

// Whether the start of a file is text to show as text: no NUL byte, and
// valid UTF-8 (or, where the locale's encoding is another one, valid in that
// encoding). A sequence cut off by the read limit is dropped before asking.
// Binary content named like text (".py") answers false and is shown as the
// file's icon and facts. Any thread.
bool isShowableText(const QByteArray& bytes);

// Any thread. `maxImageSize` bounds the decoded image (the aspect ratio kept).
PreviewContent loadPreview(const FileURL& url, QSize maxImageSize = QSize(1600, 1600));

// Opens the file at `path` (its bytes as they are) for reading a preview:
// a final symbolic link is not followed and the open never blocks. Returns
// the descriptor (close-on-exec) of a regular file and its status in `info`;
// -1 with errno set otherwise (EINVAL for anything but a regular file).
int openRegularFileForPreview(const std::string& path, struct stat& info);

// The inline preview of a file, decoded into a square of `maxPixelSide`
// pixels: an image (orientation applied) or a PDF's first page, fitted and
// never enlarged. A null image for any other kind of file or a file that
// cannot be read. Any thread.
QImage previewThumbnail(const FileURL& url, int maxPixelSide);

// The side of the inline preview's square: 420 points at the screen's pixel
// ratio, or at 2 when there is no screen.
inline constexpr int kInlinePreviewPoints = 420;
int inlinePreviewPixelSide(std::optional<double> screenPixelRatio);

// An image file decoded with its longer side at most `maxPixelSide` pixels
// (never enlarged, orientation applied), whatever its name says; null when
// the file holds no image Qt can read. Any thread.
inline constexpr int kImagePreviewFallbackSide = 1200;
QImage decodeImagePreview(const FileURL& url, int maxPixelSide = kImagePreviewFallbackSide);

}  // namespace dorvane
