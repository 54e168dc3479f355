// The inline preview of a 12-megapixel JPEG (4000 x 3000, made at start):
// the decode alone (fitted to 840 px, and the 1200 px fallback), and from
// the selection of the file in the results view to the decoded image shown
// (the 90 ms wait included). Offscreen, the real decoder and model.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "PreviewImageCache.h"
#include "PreviewLoader.h"

#ifdef DORVANE_RESULTS_BENCH_VIEW
#include "ModelTestFixture.h"
#include "ResultsTabView.h"
#endif

using namespace dorvane;

namespace {

// A photo-like image: gradients and shapes, so the JPEG is not trivially small.
const FileURL& jpeg() {
    // A static directory stays alive until the program exits, so the JPEG remains on disk for
    // every benchmark; it is removed when the directory is destroyed.
    static QTemporaryDir dir;
    // Built once, on the first call, and shared by all benchmarks.
    static const FileURL url = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Red rises with x, green rises with y, and blue is the low byte of x XOR y. For
            // example, x=2000 gives a red value of 127.
            for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x * 255) / 4000, (y * 255) / 3000, (x ^ y) & 0xff);
        }
        QPainter painter(&image);
        // 200 rectangles. Their positions are taken modulo 3800 and 2800, so that with sizes of
        // 180 by 120 they end at most at 3980 and 2920, inside the 4000 by 3000 image.
        for (int i = 0; i < 200; ++i) painter.fillRect(QRect((i * 397) % 3800, (i * 211) % 2800, 180, 120), QColor::fromHsv(i % 360, 200, 220));
        painter.end();
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        image.save(path, "JPEG", 90);
        // `encodeName` converts the path to the local 8-bit encoding used for the `FileURL`.
        return FileURL(QFile::encodeName(path).toStdString());
    }();
    return url;
}

void BM_DecodeThumbnail12MP(benchmark::State& state) {
    const FileURL& url = jpeg();
    for (auto _ : state) {
        QImage image = previewThumbnail(url, inlinePreviewPixelSide(2.0));
        // Expects the long side at 840 with the 4:3 ratio kept: 3000 × 840 / 4000 = 630.
        if (image.size() != QSize(840, 630)) state.SkipWithError("wrong size");
        // Keeps the compiler from discarding the decoded image as unused.
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodeThumbnail12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeFallback12MP(benchmark::State& state) {
    const FileURL& url = jpeg();
    for (auto _ : state) {
        QImage image = decodeImagePreview(url);
        // The same 4:3 ratio at 1200: 3000 × 1200 / 4000 = 900.
        if (image.size() != QSize(1200, 900)) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodeFallback12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef DORVANE_RESULTS_BENCH_VIEW
void BM_SelectionToPreviewShown12MP(benchmark::State& state) {
    test::ModelTestFixture fx;
    const ScanSource one = fx.addSourceFolder("One", "One");
    const ScanSource two = fx.addSourceFolder("Two", "Two");
    const std::string content = [] {
        QFile file(QString::fromStdString(jpeg().path()));
        file.open(QIODevice::ReadOnly);
        // The bytes of the same JPEG are written to both sources below, so the two files form one
        // duplicate group.
        return file.readAll().toStdString();
    }();
    const DuplicateGroup group = test::ModelTestFixture::groupOf(
        {test::ModelTestFixture::recordOf(fx.writeFile("One/photo.jpg", content), one.id),
         test::ModelTestFixture::recordOf(fx.writeFile("Two/photo copy.jpg", content), two.id)});
    fx.publishGroups({group});
    ResultsTabView view(fx.model(), ResultsTabView::LayoutMode::embedded, nullptr, ResultsViewServices(&fx.settings));
    view.resize(1240, 1100);
    view.show();
    fx.model().setSelectedGroupID(group.id());
    QSignalSpy loaded(&view, &ResultsTabView::inlinePreviewLoaded);
    // Waits for the preview loaded on selecting the group, so timing starts from a settled view;
    // the result of this wait is not checked.
    loaded.wait(5000);
    int next = 1;
    for (auto _ : state) {
        // Empties the shared cache before each selection so that every iteration decodes the image
        // again.
        PreviewImageCache::shared().clear();
        QElapsedTimer timer;
        timer.start();
        view.setSelectedFileID(group.files[static_cast<std::size_t>(next)].id);
        if (!loaded.wait(5000)) state.SkipWithError("no preview");
        // Only the span from the selection to the loaded signal is recorded, which `UseManualTime`
        // reports.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // Toggles between 1 and 0, so each iteration selects the other file of the group.
        next = 1 - next;
    }
}
BENCHMARK(BM_SelectionToPreviewShown12MP)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif

}  // namespace

int main(int argc, char** argv) {
    // Set before `QApplication` is constructed, since the platform plugin is chosen when the
    // application is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
