/*
 * Builds the preview of one file without blocking on or following special files:
 * openRegularFileForPreview checks the type before and after opening, and every reader here opens
 * through it. loadPreview classifies the entry with a stat, sniffs the MIME type from the name and
 * the first 64 KiB, then tries PDF, image and text in that order, leaving info-only content with
 * the name, size and kind when none applies. previewThumbnail and decodeImagePreview are narrower
 * image-only paths that share the same opener and decoders. No state is shared between calls.
 */
#include "PreviewLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DisplayText.h"
#include "LongPath.h"
#include "TextUtf8.h"

namespace dorvane {

namespace {

QString sanitizedText(const std::string& bytes) { return QString::fromStdString(sanitizedUtf8(bytes)); }

// Drops an incomplete UTF-8 sequence cut off at the end of a truncated read.
QByteArray withoutCutSequence(QByteArray bytes) {
    int i = bytes.size() - 1;
    int continuation = 0;
    // Walks back over at most three continuation bytes (10xxxxxx) to find the byte that should
    // lead the last sequence.
    while (i >= 0 && continuation < 3 && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    // Only continuation bytes: nothing identifies a lead, so the bytes are returned unchanged.
    if (i < 0) return bytes;
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The lead's high bits give the sequence length: for a tail E2 82, one continuation follows
    // lead E2, which expects 3, and 1+1 < 3, so both bytes go; a complete E2 82 AC (2+1 = 3) is
    // kept.
    if (expected > 1 && continuation + 1 < expected) bytes.truncate(i);
    return bytes;
}

QSize fitted(QSize size, QSize bound) {
    // Only ever shrinks: 300×200 within 1600×1600 stays as it is, while 3200×1600 becomes
    // 1600×800.
    if (size.width() <= bound.width() && size.height() <= bound.height()) return size;
    return size.scaled(bound, Qt::KeepAspectRatio);
}

bool loadPdf(QFile& file, QSize bound, PreviewContent& content) {
    QPdfDocument document;
    document.load(&file);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return false;
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty()) return false;
    // Points are doubled before fitting, so an A4 page of 595×842 points renders at 1190×1684 and
    // is then shrunk to 1600 pixels high, keeping its ratio.
    const QSize pixels = fitted((points * 2.0).toSize(), bound);
    const QImage rendered = document.render(0, pixels);
    if (rendered.isNull()) return false;
    // Pages render onto transparency; paper is white.
    QImage page(rendered.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    painter.end();
    content.kind = PreviewContent::Kind::pdf;
    content.image = std::move(page);
    return true;
}

bool loadImage(QFile& file, QSize bound, PreviewContent& content) {
    QImageReader reader(&file);
    // Applies the orientation stored in the image's metadata.
    reader.setAutoTransform(true);
    if (!reader.canRead()) return false;
    const QSize size = reader.size();
    // Setting the scaled size before read() lets the decoder scale while decoding; a format that
    // reports no size is decoded at full size.
    if (size.isValid()) reader.setScaledSize(fitted(size, bound));
    QImage image = reader.read();
    if (image.isNull()) return false;
    content.kind = PreviewContent::Kind::image;
    content.image = std::move(image);
    return true;
}

}  // namespace

bool isShowableText(const QByteArray& bytes) {
    // A NUL byte settles it at once: such bytes are treated as binary.
    if (bytes.contains('\0')) return false;
    if (isValidUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) return true;
    // Where the locale's encoding is UTF-8 this says the same as above.
    QStringDecoder locale(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    // With no usable locale codec, bytes that failed as UTF-8 are not shown as text.
    if (!locale.isValid()) return false;
    const QString decoded = locale.decode(bytes);  // decoding happens here, setting hasError()
    Q_UNUSED(decoded);
    return !locale.hasError();
}

int openRegularFileForPreview(const std::string& path, struct stat& info) {
    // Look before opening: a FIFO would block and a device may act on open.
    struct stat look {};
    // The status is read before any open so the type is known without opening; a symbolic link
    // reports ELOOP and any other non-regular entry EINVAL.
    if (statPath(path, look) != 0) return -1;
    if (!S_ISREG(look.st_mode)) {
        errno = S_ISLNK(look.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    // O_NONBLOCK and O_NOFOLLOW guard against a FIFO or a link put in place after the look;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = openPath(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {  // swapped since the look
        // errno is captured before close() so the close cannot overwrite it; a file that is no
        // longer regular reports EINVAL, as the header promises.
        const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

namespace {

// The file at `url` as an open QFile, or false.
bool openForPreview(const FileURL& url, QFile& file, struct stat& info) {
    const int fd = openRegularFileForPreview(url.path(), info);
    if (fd < 0) return false;
    // With AutoCloseHandle the QFile owns the descriptor; if that open fails it is closed here so
    // it is not leaked.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

bool isPdf(const QMimeType& mime) { return mime.inherits(QStringLiteral("application/pdf")); }

bool isImage(const QMimeType& mime) {
    // A type counts as an image by its "image/" prefix or by being one Qt's readers list.
    return mime.name().startsWith(QLatin1String("image/")) ||
           QImageReader::supportedMimeTypes().contains(mime.name().toLatin1());
}

}  // namespace

int inlinePreviewPixelSide(std::optional<double> screenPixelRatio) {
    // A missing or non-positive ratio falls back to 2: 420 points give 840 pixels, or 630 at a
    // ratio of 1.5.
    const double ratio = screenPixelRatio && *screenPixelRatio > 0 ? *screenPixelRatio : 2.0;
    return static_cast<int>(std::lround(kInlinePreviewPoints * ratio));
}

QImage previewThumbnail(const FileURL& url, int maxPixelSide) {
    QFile file;
    struct stat info {};
    if (!openForPreview(url, file, info)) return {};
    const QSize bound(maxPixelSide, maxPixelSide);
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(
        sanitizedText(url.lastPathComponent()), file.peek(64 * 1024));
    PreviewContent content;
    if (isPdf(mime) && loadPdf(file, bound, content)) return content.image;
    // Rewinds first, in case a failed PDF load moved the device; a failed seek means no image.
    if (isImage(mime) && file.seek(0) && loadImage(file, bound, content)) return content.image;
    return {};
}

QImage decodeImagePreview(const FileURL& url, int maxPixelSide) {
    QFile file;
    struct stat info {};
    if (!openForPreview(url, file, info)) return {};
    PreviewContent content;
    // No MIME check here: the bytes decide, whatever the name says.
    if (!loadImage(file, QSize(maxPixelSide, maxPixelSide), content)) return {};
    return content.image;
}

PreviewContent loadPreview(const FileURL& url, QSize maxImageSize) {
    PreviewContent content;
    const std::string& path = url.path();
    content.name = displayText(url.lastPathComponent());

    struct stat look {};
    // A failed stat yields only an error line, with the size left unknown (-1).
    if (statPath(path, look) != 0) {
        content.error = QStringLiteral("Could not read the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return content;
    }
    if (S_ISDIR(look.st_mode)) {
        content.kindText = QStringLiteral("Folder");
        return content;
    }
    if (!S_ISREG(look.st_mode)) {
        content.kindText = QStringLiteral("Special file");
        return content;
    }
    QFile file;
    struct stat opened {};
    if (!openForPreview(url, file, opened)) {
        // EINVAL or ELOOP means the entry stopped being a regular file between the stat and the
        // open, so it is reported as a special file; any other error keeps the size from the first
        // stat.
        if (errno == EINVAL || errno == ELOOP) {  // swapped since the look
            content.kindText = QStringLiteral("Special file");
            return content;
        }
        content.size = look.st_size;
        content.error = QStringLiteral("Could not open the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return content;
    }
    content.size = opened.st_size;

    const QByteArray head = file.peek(64 * 1024);
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(content.name, head);
    // A human-readable comment such as "PNG image" when the database has one, else the bare MIME
    // name.
    content.kindText = mime.comment().isEmpty() ? mime.name() : mime.comment();

    if (isPdf(mime)) {
        if (loadPdf(file, maxImageSize, content)) return content;
        // Each failed decoder rewinds so that the next one starts at byte 0; a file no decoder
        // takes stays info.
        file.seek(0);
    }
    if (isImage(mime)) {
        if (loadImage(file, maxImageSize, content)) return content;
        file.seek(0);
    }
    if (mime.inherits(QStringLiteral("text/plain"))) {
        QByteArray bytes = file.read(kPreviewTextLimit);
        // Truncation is judged from the opened file's size, while the read stops at 256 KiB: a 300
        // KiB log is cut and flagged.
        const bool truncated = opened.st_size > kPreviewTextLimit;
        if (truncated) bytes = withoutCutSequence(std::move(bytes));
        // Content here is still the info kind, with the name, size and kind text already filled
        // in.
        if (!isShowableText(bytes)) return content;  // binary under a text name: icon and facts
        content.textTruncated = truncated;
        // UTF-8 is preferred; otherwise the locale encoding, which isShowableText has just
        // checked, decodes the bytes.
        content.text = isValidUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
                           ? QString::fromUtf8(bytes)
                           : QStringDecoder(QStringDecoder::System).decode(bytes);
        content.kind = PreviewContent::Kind::text;
        return content;
    }
    return content;
}

}  // namespace dorvane
