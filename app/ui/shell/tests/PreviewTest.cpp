/*
 * Exercises the preview stack from file to window. Small helpers write real files: raw bytes, a
 * two-colour image and a one-page PDF. loadPreview turns a FileURL into a PreviewContent of kind
 * image, text, pdf or info, with size limits and refusals for binary data, folders, FIFOs and
 * links. previewThumbnail and decodeImagePreview make bounded images. PreviewPanel loads content
 * asynchronously and emits contentShown, so panel tests wait on that signal before checking the
 * window. QuickLookController is a process-wide singleton, so each selection it is given replaces
 * the one before.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "PreviewLoader.h"
#include "PreviewPanel.h"
#include "QuickLookController.h"
#include "UiTestSupport.h"

namespace dorvane {
namespace {

// QTemporaryDir cannot remove a name that is not UTF-8; its bytes can.
struct OddNamesDir : QTemporaryDir {
    // Removes the tree by its encoded bytes before the base destructor runs, so the base then
    // finds nothing left. The error_code overload keeps a failed removal from throwing out of a
    // destructor.
    ~OddNamesDir() {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
    }
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void. The path is turned into a FileURL through the local 8-bit encoding, the same form the code
// under test receives.
FileURL write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return FileURL(QFile::encodeName(path).toStdString());
}

// The top-left quarter is painted in a second colour, so the image is not uniform and a scaled or
// turned result stays visibly non-blank.
FileURL writeImage(const QTemporaryDir& dir, const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(240, 180, 40));
    // Ends painting before saving, so the saved file holds the finished drawing.
    painter.end();
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return FileURL(QFile::encodeName(path).toStdString());
}

// Draws text and a filled black block, so a rendered first page is not blank when test::isBlank
// checks it.
FileURL writePdf(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    painter.drawText(QRect(200, 200, 4000, 800), QStringLiteral("A page"));
    painter.fillRect(QRect(200, 1200, 2000, 1500), Qt::black);
    painter.end();
    return FileURL(QFile::encodeName(path).toStdString());
}

// A current item missing from the list, or no current item, gives index 0. A duplicate current
// item picks its first position, so b in {a, b, b} gives 1. An empty list gives 0 even with a
// current item. The item count always follows the list.
TEST(QuickLookController, UpdateSelectionTable) {
    const FileURL a("/a"), b("/b"), c("/c");
    struct Case {
        std::vector<FileURL> urls;
        std::optional<FileURL> current;
        int index;
    };
    const Case cases[] = {
        {{a, b, c}, std::nullopt, 0}, {{a, b, c}, FileURL("/x"), 0}, {{a, b, c}, c, 2},
        {{a, b, b}, b, 1},            {{}, a, 0},
    };
    QuickLookController& controller = QuickLookController::shared();
    for (const Case& k : cases) {
        controller.updateSelection(k.urls, k.current);
        EXPECT_EQ(controller.currentIndex(), k.index);
        EXPECT_EQ(controller.numberOfPreviewItems(), static_cast<int>(k.urls.size()));
    }
    controller.updateSelection({a, b}, b);
    EXPECT_EQ(controller.previewItemAt(1), b);
    // Out-of-range positions on either side give an empty result rather than an item.
    EXPECT_FALSE(controller.previewItemAt(-1));
    EXPECT_FALSE(controller.previewItemAt(2));
}

TEST(QuickLookController, NoItemsNoPanel) {
    QuickLookController& controller = QuickLookController::shared();
    controller.updateSelection({}, std::nullopt);
    controller.showPanel();
    // The panel may never have been created, so both "no panel" and "not visible" pass.
    EXPECT_TRUE(!controller.panel() || !controller.panel()->isVisible());
}

TEST(PreviewLoader, ImageIsDecodedAndBoundedInSize) {
    QTemporaryDir dir;
    // The 3000×1500 image is scaled into 1200×1200 keeping its ratio. The factor is 1200/3000 =
    // 0.4, which gives 1200×600.
    const PreviewContent content = loadPreview(writeImage(dir, QStringLiteral("big.png"), {3000, 1500}), {1200, 1200});
    EXPECT_EQ(content.kind, PreviewContent::Kind::image);
    EXPECT_EQ(content.image.size(), QSize(1200, 600));
    EXPECT_EQ(content.name, QStringLiteral("big.png"));
    EXPECT_GT(content.size, 0);
}

TEST(PreviewLoader, TextNotValidInItsEncodingIsNotShownAndLongTextCut) {
    QTemporaryDir dir;
    const PreviewContent bad = loadPreview(write(dir, QStringLiteral("bad.txt"), QByteArray("ok \xff\xfe end\n")));
    // Bytes that are not valid UTF-8 fall back to the info view with no text, rather than showing
    // replacement characters.
    EXPECT_EQ(bad.kind, PreviewContent::Kind::info);
    EXPECT_TRUE(bad.text.isEmpty());
    // 256 KiB of "é" (two bytes each) plus one: cut at the limit, never mid-character.
    QByteArray long_;
    while (long_.size() < kPreviewTextLimit + 1) long_ += "\xc3\xa9";
    // The loop stops just past the limit. The leading 'x' then shifts every two-byte character to
    // start at an odd offset, so with an even limit such as the 256 KiB above, a cut exactly at
    // the limit would split the last character and must back off one byte.
    long_.prepend('x');
    const PreviewContent cut = loadPreview(write(dir, QStringLiteral("long.txt"), long_));
    EXPECT_TRUE(cut.textTruncated);
    // No U+FFFD means no half character was decoded at the cut.
    EXPECT_FALSE(cut.text.contains(QChar(0xFFFD)));
    EXPECT_LE(cut.text.toUtf8().size(), kPreviewTextLimit);
}

TEST(PreviewLoader, ShowableTextTable) {
    const std::pair<QByteArray, bool> cases[] = {
        {QByteArray("print('hello')\n"), true},
        {QByteArray("caf\xc3\xa9\ttab\r\n"), true},
        {QByteArray(), true},
        {QByteArray("abc\0def", 7), false},                 // a NUL byte
        {QByteArray("\x7f" "ELF\x02\x01\x01", 7), true},   // control bytes alone, valid UTF-8 and no NUL
        {QByteArray("ok \xff\xfe end\n"), false},           // not UTF-8 (the tests' locale is UTF-8)
        {QByteArray("\xc3"), false},                         // a cut sequence (dropped before asking on a cut read)
    };
    // Showable text means valid UTF-8 with no NUL byte. Empty input counts as text, and other
    // control bytes are allowed.
    for (const auto& [bytes, text] : cases) EXPECT_EQ(isShowableText(bytes), text) << bytes.toHex().toStdString();
}

// Binary content under a text name shows the file's icon and facts, never
// its bytes; the file itself is left as it was.
TEST(PreviewLoader, BinaryNamedLikeTextShowsIconAndFacts) {
    QTemporaryDir dir;
    QByteArray binary;
    // 37 is odd and so coprime to 256, so the 512 bytes run through every byte value twice. That
    // includes NUL at i = 0 and i = 256, which makes the content binary.
    for (int i = 0; i < 512; ++i) binary += static_cast<char>((i * 37) & 0xff);
    const FileURL url = write(dir, QStringLiteral("module.py"), binary);
    const PreviewContent content = loadPreview(url);
    EXPECT_EQ(content.kind, PreviewContent::Kind::info);
    EXPECT_TRUE(content.text.isEmpty());
    EXPECT_EQ(content.size, 512);
    EXPECT_FALSE(content.kindText.isEmpty());

    PreviewPanel panel;
    QSignalSpy shown(&panel, &PreviewPanel::contentShown);
    panel.setItems({url}, 0);
    panel.show();
    // Loading happens off the call to show, so the checks wait for contentShown.
    ASSERT_TRUE(shown.wait(5000));
    auto* stack = panel.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("previewInfo"));
    EXPECT_TRUE(panel.findChild<QPlainTextEdit*>(QStringLiteral("previewText"))->toPlainText().isEmpty());
    panel.resize(560, 420);
    test::snapshot(&panel, QStringLiteral("preview-panel-binary"));
    QFile file(QString::fromStdString(url.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Previewing must not have changed the file: its bytes are read back and compared.
    EXPECT_EQ(file.readAll(), binary);
}

TEST(PreviewPanel, IsAnAccessibleWindowNamedAfterItsFile) {
    QTemporaryDir dir;
    PreviewPanel panel;
    QSignalSpy shown(&panel, &PreviewPanel::contentShown);
    panel.setItems({write(dir, QStringLiteral("notes.txt"), "hello\n")}, 0);
    panel.show();
    ASSERT_TRUE(shown.wait(5000));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    // The panel's accessible name is the file name, not a fixed title.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("notes.txt"));
}

TEST(PreviewLoader, PdfShowsItsFirstPage) {
    QTemporaryDir dir;
    const PreviewContent content = loadPreview(writePdf(dir, QStringLiteral("doc.pdf")), {800, 800});
    ASSERT_EQ(content.kind, PreviewContent::Kind::pdf);
    EXPECT_FALSE(content.image.isNull());
    // Both sides are bounded by the requested 800×800.
    EXPECT_LE(content.image.width(), 800);
    EXPECT_LE(content.image.height(), 800);
    EXPECT_FALSE(test::isBlank(content.image));
}

TEST(PreviewLoader, AScriptIsShownAsTextAndNeverRuns) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const FileURL script = write(dir, QStringLiteral("run-me.sh"),
                                 "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    // The script is made executable, so a preview that ran files would have a real chance to do
    // so.
    QFile::setPermissions(QString::fromStdString(script.path()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const FileURL desktop = write(dir, QStringLiteral("app.desktop"),
                                  "[Desktop Entry]\nType=Application\nExec=touch '" + QFile::encodeName(marker) +
                                      "'\n");
    // Both a shell script and a desktop entry must come back as plain text that shows their
    // command.
    for (const FileURL& url : {script, desktop}) {
        const PreviewContent content = loadPreview(url);
        EXPECT_EQ(content.kind, PreviewContent::Kind::text);
        EXPECT_TRUE(content.text.contains(QStringLiteral("touch")));
    }
    PreviewPanel panel;
    QSignalSpy shown(&panel, &PreviewPanel::contentShown);
    panel.setItems({script, desktop}, 0);
    panel.show();
    ASSERT_TRUE(shown.wait(5000));
    panel.showNext();
    ASSERT_TRUE(shown.wait(5000));
    // Waits a little longer so that any process started by a preview would have had time to create
    // the marker.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(PreviewLoader, FoldersAndFifosAreNotOpened) {
    QTemporaryDir dir;
    // A folder is reported as info with the kind "Folder", without being read as a file.
    const PreviewContent folder = loadPreview(FileURL(QFile::encodeName(dir.path()).toStdString()));
    EXPECT_EQ(folder.kind, PreviewContent::Kind::info);
    EXPECT_EQ(folder.kindText, QStringLiteral("Folder"));
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A FIFO must be detected from its type before any open, since opening it for reading would
    // wait for a writer.
    const PreviewContent pipe = loadPreview(FileURL(fifo.toStdString()));  // would block if opened
    EXPECT_EQ(pipe.kind, PreviewContent::Kind::info);
    const PreviewContent missing = loadPreview(FileURL("/nonexistent/dorvane/file"));
    // A missing path gives a non-empty error text instead of content.
    EXPECT_FALSE(missing.error.isEmpty());
}

TEST(PreviewLoader, NamesThatAreNotUtf8AreShownReplaced) {
    OddNamesDir dir;
    // The byte 0xE9 on its own is not valid UTF-8, so the name can only be built and written as
    // raw bytes through fopen.
    const QByteArray path = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    QFile file(QFile::decodeName(path));
    FILE* raw = std::fopen(path.constData(), "w");
    ASSERT_TRUE(raw);
    std::fputs("hello", raw);
    std::fclose(raw);
    const PreviewContent content = loadPreview(FileURL(path.toStdString()));
    // The invalid byte shows as U+FFFD in the name, while the content is still read from the real
    // path.
    EXPECT_EQ(content.name, QStringLiteral("caf\uFFFD.txt"));
    EXPECT_EQ(content.text, QStringLiteral("hello"));
}

TEST(PreviewThumbnail, FittedToTheRatioNeverEnlargedAndTheFallbackAt1200) {
    // The side is 420 pixels times the device ratio, with 840 when there is no screen: 1.0 gives
    // 420 and 1.5 gives 630.
    EXPECT_EQ(inlinePreviewPixelSide(2.0), 840);
    EXPECT_EQ(inlinePreviewPixelSide(std::nullopt), 840);  // no screen
    EXPECT_EQ(inlinePreviewPixelSide(1.0), 420);
    EXPECT_EQ(inlinePreviewPixelSide(1.5), 630);
    QTemporaryDir dir;
    const FileURL large = writeImage(dir, QStringLiteral("large.png"), {4000, 3000});
    // 4000×3000 fitted into 840 keeps 4:3, giving 840×630. The fallback decode bounds the same
    // image at 1200, giving 1200×900.
    EXPECT_EQ(previewThumbnail(large, inlinePreviewPixelSide(2.0)).size(), QSize(840, 630));
    EXPECT_EQ(decodeImagePreview(large).size(), QSize(1200, 900));
    const FileURL small = writeImage(dir, QStringLiteral("small.png"), {100, 100});
    // A 100×100 image is never enlarged, in either path.
    EXPECT_EQ(previewThumbnail(small, 840).size(), QSize(100, 100));
    EXPECT_EQ(decodeImagePreview(small).size(), QSize(100, 100));
    // A PDF's first page; a text file has no thumbnail.
    const QImage page = previewThumbnail(writePdf(dir, QStringLiteral("doc.pdf")), 840);
    EXPECT_FALSE(page.isNull());
    EXPECT_LE(std::max(page.width(), page.height()), 840);
    EXPECT_TRUE(previewThumbnail(write(dir, QStringLiteral("notes.txt"), "text"), 840).isNull());
    // The fallback reads the content, whatever the name says.
    QFile::rename(QString::fromStdString(small.path()), dir.filePath(QStringLiteral("small.dat")));
    // After renaming to .dat the fallback still decodes the image, so it detects the format from
    // the bytes rather than the extension.
    EXPECT_EQ(decodeImagePreview(FileURL(QFile::encodeName(dir.filePath(QStringLiteral("small.dat"))).toStdString())).size(),
              QSize(100, 100));
}

TEST(PreviewThumbnail, OrientationIsApplied) {
    QTemporaryDir dir;
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath(QStringLiteral("turned.jpg"));
    QImageWriter writer(path, "jpeg");
    // Skips when the JPEG writer cannot store an orientation tag, since the test then has nothing
    // to check.
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation)) GTEST_SKIP() << "no orientation on write";
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image));
    const FileURL url(QFile::encodeName(path).toStdString());
    // A 200×100 image tagged with a 90° turn must come back as 100×200 from both paths.
    EXPECT_EQ(previewThumbnail(url, 840).size(), QSize(100, 200));
    EXPECT_EQ(decodeImagePreview(url).size(), QSize(100, 200));
}

TEST(PreviewThumbnail, NameNotUtf8FifoAndLinks) {
    OddNamesDir dir;
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray odd = QFile::encodeName(dir.path()) + "/caf\xe9.png";
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    FILE* raw = std::fopen(odd.constData(), "wb");
    ASSERT_TRUE(raw);
    std::fwrite(png.constData(), 1, static_cast<std::size_t>(png.size()), raw);
    std::fclose(raw);
    // The file is written through fwrite because its name is not UTF-8. The thumbnail keeps 64×32
    // because the image is smaller than 840.
    EXPECT_EQ(previewThumbnail(FileURL(odd.toStdString()), 840).size(), QSize(64, 32));

    // A FIFO named like an image: refused before anything could block.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("a.png")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_TRUE(previewThumbnail(FileURL(fifo.toStdString()), 840).isNull());
    EXPECT_TRUE(decodeImagePreview(FileURL(fifo.toStdString())).isNull());
    // Zero-initialised, since the function fills it in as an out parameter.
    struct stat info {};
    EXPECT_EQ(openRegularFileForPreview(fifo.toStdString(), info), -1);
    // A FIFO is refused with -1 and errno EINVAL rather than being opened.
    EXPECT_EQ(errno, EINVAL);

    // A final link is not followed; a folder is no file.
    const QByteArray link = QFile::encodeName(dir.filePath(QStringLiteral("link.png")));
    ASSERT_EQ(::symlink(odd.constData(), link.constData()), 0);
    // The link points at the valid PNG above, so an empty result shows that the final link itself
    // is refused, not its target.
    EXPECT_TRUE(previewThumbnail(FileURL(link.toStdString()), 840).isNull());
    EXPECT_TRUE(previewThumbnail(FileURL(QFile::encodeName(dir.path()).toStdString()), 840).isNull());
    EXPECT_TRUE(previewThumbnail(FileURL("/nonexistent/dorvane/x.png"), 840).isNull());
}

TEST(PreviewPanel, PagesWithArrowsDropsStaleResultsAndClosesOnSpace) {
    QTemporaryDir dir;
    const FileURL image = writeImage(dir, QStringLiteral("photo.png"), {640, 400});
    const FileURL text = write(dir, QStringLiteral("notes.txt"), "Line one\nLine two\n");
    const FileURL pdf = writePdf(dir, QStringLiteral("page.pdf"));
    PreviewPanel panel;
    QSignalSpy shown(&panel, &PreviewPanel::contentShown);
    panel.show();
    // Two requests at once: only the later one may land.
    panel.setItems({image, text, pdf}, 0);
    // Two requests in a row: after an extra 100 ms only one contentShown has fired, and it carries
    // the second item's text content.
    panel.setItems({image, text, pdf}, 1);
    ASSERT_TRUE(shown.wait(5000));
    QTest::qWait(100);
    EXPECT_EQ(shown.count(), 1);
    ASSERT_TRUE(panel.content());
    EXPECT_EQ(panel.content()->kind, PreviewContent::Kind::text);
    QTest::keyClick(&panel, Qt::Key_Right);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(panel.content()->kind, PreviewContent::Kind::pdf);
    // Right at the last item leaves the index at 2 and loads nothing.
    QTest::keyClick(&panel, Qt::Key_Right);  // at the end: stays
    EXPECT_EQ(panel.currentIndex(), 2);
    QTest::keyClick(&panel, Qt::Key_Left);
    QTest::keyClick(&panel, Qt::Key_Left);
    // Two quick presses may drop or show the middle result, so the test waits for the image
    // content itself instead of counting signals.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.content() && panel.content()->kind == PreviewContent::Kind::image; }, 5000));
    panel.resize(560, 420);
    test::snapshot(&panel, QStringLiteral("preview-panel-image"));
    QTest::keyClick(&panel, Qt::Key_Right);
    ASSERT_TRUE(shown.wait(5000));
    test::snapshot(&panel, QStringLiteral("preview-panel-text"));
    QTest::keyClick(&panel, Qt::Key_Space);
    // Space closes the panel.
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace dorvane
