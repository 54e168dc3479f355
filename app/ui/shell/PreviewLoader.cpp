#include "PreviewLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TextUtf8.h"

namespace dorvane {

namespace {

QString displayText(const std::string& bytes) { return QString::fromStdString(sanitizedUtf8(bytes)); }

// Drops an incomplete UTF-8 sequence cut off at the end of a truncated read.
QByteArray withoutCutSequence(QByteArray bytes) {
    int i = bytes.size() - 1;
    int continuation = 0;
    while (i >= 0 && continuation < 3 && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i < 0) return bytes;
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (expected > 1 && continuation + 1 < expected) bytes.truncate(i);
    return bytes;
}

QSize fitted(QSize size, QSize bound) {
    if (size.width() <= bound.width() && size.height() <= bound.height()) return size;
    return size.scaled(bound, Qt::KeepAspectRatio);
}

bool loadPdf(QFile& file, QSize bound, PreviewContent& content) {
    QPdfDocument document;
    document.load(&file);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return false;
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty()) return false;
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
    reader.setAutoTransform(true);
    if (!reader.canRead()) return false;
    const QSize size = reader.size();
    if (size.isValid()) reader.setScaledSize(fitted(size, bound));
    QImage image = reader.read();
    if (image.isNull()) return false;
    content.kind = PreviewContent::Kind::image;
    content.image = std::move(image);
    return true;
}

}  // namespace

PreviewContent loadPreview(const FileURL& url, QSize maxImageSize) {
    PreviewContent content;
    const std::string& path = url.path();
    content.name = displayText(url.lastPathComponent());

    // Look before opening: a FIFO would block and a device may act on open.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        content.error = QStringLiteral("Could not read the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return content;
    }
    if (S_ISDIR(info.st_mode)) {
        content.kindText = QStringLiteral("Folder");
        return content;
    }
    if (!S_ISREG(info.st_mode)) {
        content.kindText = QStringLiteral("Special file");
        return content;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        content.size = info.st_size;
        content.error = QStringLiteral("Could not open the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return content;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        content.error = QStringLiteral("Could not open the file.");
        return content;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {  // swapped since the look
        content.kindText = QStringLiteral("Special file");
        return content;
    }
    content.size = opened.st_size;

    const QByteArray head = file.peek(64 * 1024);
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(content.name, head);
    content.kindText = mime.comment().isEmpty() ? mime.name() : mime.comment();

    if (mime.inherits(QStringLiteral("application/pdf"))) {
        if (loadPdf(file, maxImageSize, content)) return content;
        file.seek(0);
    }
    if (mime.name().startsWith(QLatin1String("image/")) ||
        QImageReader::supportedMimeTypes().contains(mime.name().toLatin1())) {
        if (loadImage(file, maxImageSize, content)) return content;
        file.seek(0);
    }
    if (mime.inherits(QStringLiteral("text/plain"))) {
        QByteArray bytes = file.read(kPreviewTextLimit);
        content.textTruncated = opened.st_size > kPreviewTextLimit;
        if (content.textTruncated) bytes = withoutCutSequence(std::move(bytes));
        content.text = QString::fromUtf8(bytes);  // invalid sequences become U+FFFD
        content.kind = PreviewContent::Kind::text;
        return content;
    }
    return content;
}

}  // namespace dorvane
