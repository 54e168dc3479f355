// Figures of the results view over 100,000 groups of 2 to 5 files spread over
// 8 sources (seeded, so every run sees the same data). Goals: opening the
// view under 1 s; search, sort and filter under 100 ms each; chart layout
// under 1 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <memory>
#include <random>

#include "ChartLayout.h"
#include "ResultsDerivedData.h"
#include "ResultsGroupIndex.h"
#include "SourceNameTable.h"

#ifdef DORVANE_RESULTS_BENCH_VIEW
#include "AppViewModelTestSeam.h"
#include "GroupColumn.h"
#include "ModelTestFixture.h"
#include "ResultsTabView.h"
#include "UiTestSupport.h"
#endif

using namespace dorvane;

namespace {

// This is the corpus size. BM_ChartLayout's second corpus makes the first kGroups / 2 of its
// groups, 50,000, empty.
constexpr int kGroups = 100'000;

// Holds the data every benchmark reads, built once by corpus(): the 8 sources, their name table,
// the generated groups in model order and an index built from those groups.
struct Corpus {
    std::vector<ScanSource> sources;
    SourceNameTable names;
    std::vector<DuplicateGroup> groups;
    ResultsGroupIndex index;
};

// Groups sorted by reclaimable bytes, largest first, as the model delivers
// them; `emptyFirst` groups at the front hold only empty files.
std::vector<DuplicateGroup> makeGroups(const std::vector<ScanSource>& sources, int emptyFirst = 0) {
    // A fixed seed gives the same groups on every run. Each draw feeds the next, so adding or
    // removing a call to random() shifts every later hash, count, size and path.
    std::mt19937_64 random(2024);
    std::vector<DuplicateGroup> groups;
    groups.reserve(kGroups);
    static const char* folders[] = {"Photos", "Music", "Documents", "Downloads", "Projects", "Archive"};
    for (int g = 0; g < kGroups; ++g) {
        DuplicateGroup group;
        group.fullHash.resize(32);
        for (auto& byte : group.fullHash) byte = static_cast<std::uint8_t>(random());
        // random() % 4 is 0 to 3, so each group holds 2 to 5 files.
        const int files = 2 + static_cast<int>(random() % 4);
        // Files in non-empty groups get 1,000 to 50,000,999 bytes. Empty groups skip this draw, so
        // a corpus made with emptyFirst above zero follows a different random stream from the
        // shared one.
        const std::int64_t size = g < emptyFirst ? 0 : 1000 + static_cast<std::int64_t>(random() % 50'000'000);
        for (int f = 0; f < files; ++f) {
            FileRecord file;
            // Each file picks one source at random. sources must not be empty, since the draw is
            // taken modulo its size.
            const auto& source = sources[random() % sources.size()];
            // Builds a path such as /home/user/Source3/Music, followed by 0 to 3 folders from Sub0
            // to Sub39.
            std::string path = std::string("/home/user/").append(source.displayName).append("/").append(folders[random() % 6]);
            for (int depth = static_cast<int>(random() % 4); depth > 0; --depth)
                path.append("/Sub").append(std::to_string(random() % 40));
            // The group and file numbers make every path distinct.
            path.append("/IMG_").append(std::to_string(g)).append("_").append(std::to_string(f));
            // Odd-numbered files end in " copy.jpg".
            path.append(f % 2 ? " copy.jpg" : ".jpg");
            file.url = FileURL(std::move(path));
            file.size = size;
            file.sourceID = source.id;
            group.files.push_back(std::move(file));
        }
        groups.push_back(std::move(group));
    }
    // Every group's files share one size, so a group frees (files - 1) x size.
    const auto freed = [](const DuplicateGroup& g) { return static_cast<std::int64_t>(g.files.size() - 1) * g.files[0].size; };
    // Only the groups after the empty ones are sorted, largest amount freed first, and stable_sort
    // keeps generation order among equal amounts. A group of 3 files of 1,000 bytes frees 2,000
    // and sorts after a group of 2 files of 5,000.
    std::stable_sort(groups.begin() + emptyFirst, groups.end(),
                     [&](const DuplicateGroup& a, const DuplicateGroup& b) { return freed(a) > freed(b); });
    return groups;
}

// The corpus is built on the first call and kept for the whole process. Each benchmark calls this
// before its timed loop, so generating the data is never part of a measurement.
Corpus& corpus() {
    static Corpus c = [] {
        Corpus c;
        // Creates eight sources named Source0 to Source7, each registered in the name table as
        // well as kept in the list.
        for (int i = 0; i < 8; ++i) {
            ScanSource source;
            source.displayName = std::string("Source").append(std::to_string(i));
            c.names.addListedSource(source);
            c.sources.push_back(source);
        }
        c.groups = makeGroups(c.sources);
        // The index is made only after the groups are final, from the same vector the benchmarks
        // pass alongside it.
        c.index = ResultsGroupIndex(c.groups);
        return c;
    }();
    return c;
}

// Times building the index over all 100,000 groups.
void BM_IndexBuild(benchmark::State& state) {
    auto& c = corpus();
    for (auto _ : state) benchmark::DoNotOptimize(ResultsGroupIndex(c.groups));
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

void BM_SourceRows(benchmark::State& state) {
    auto& c = corpus();
    // Times deriving the per-source rows from every group.
    for (auto _ : state) benchmark::DoNotOptimize(sourceRows(c.groups, c.names));
}
BENCHMARK(BM_SourceRows)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
    auto& c = corpus();
    // The argument, 0 to 2, is taken as a ResultsSortMode, and its title becomes the label.
    const auto mode = static_cast<ResultsSortMode>(state.range(0));
    state.SetLabel(title(mode).toStdString());
    // There is no source filter and no query, so only the sort differs between the three runs.
    for (auto _ : state) benchmark::DoNotOptimize(filteredGroups(c.groups, c.index, {std::nullopt, {}, mode}));
}
BENCHMARK(BM_Sort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
    auto& c = corpus();
    // Four queries, picked by the argument that DenseRange(0, 3) supplies.
    static const char* queries[] = {"j", "~", "img_12", "zqxwvu"};
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto listed = filteredGroups(c.groups, c.index, {std::nullopt, query, ResultsSortMode::reclaimable});
        // Kept from the last iteration so the label can report how many groups the query matched.
        hits = listed.size();
        benchmark::DoNotOptimize(listed);
    }
    // The label reads as the quoted query followed by the number of groups it matched.
    state.SetLabel(std::string("\"").append(query.toStdString()).append("\" ").append(std::to_string(hits)).append(" groups"));
}
BENCHMARK(BM_Search)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SourceFilter(benchmark::State& state) {
    auto& c = corpus();
    std::size_t hits = 0;
    for (auto _ : state) {
        // Filters to the fourth source with no query, in the reclaimable order.
        const auto listed = filteredGroups(c.groups, c.index, {c.sources[3].id, {}, ResultsSortMode::reclaimable});
        hits = listed.size();
        benchmark::DoNotOptimize(listed);
    }
    state.SetLabel(std::to_string(hits) + " groups");
}
BENCHMARK(BM_SourceFilter)->Unit(benchmark::kMillisecond);

// The chart's work on a list whose first 50,000 groups free nothing: the
// items (the first 24 with bytes), both layouts and the wedge outlines.
void BM_ChartLayout(benchmark::State& state) {
    auto& c = corpus();
    // A second corpus, built once, whose first 50,000 groups free nothing, so the chart has to
    // step past them to reach groups with bytes.
    static const auto groups = makeGroups(c.sources, kGroups / 2);
    static const ResultsGroupIndex index(groups);
    // Every position from 0 to 99,999 in order, as an unfiltered list would hold them.
    std::vector<int> listed(groups.size());
    for (std::size_t i = 0; i < listed.size(); ++i) listed[i] = static_cast<int>(i);
    for (auto _ : state) {
        const auto items = ChartLayout::items(listed, index);
        benchmark::DoNotOptimize(ChartLayout::treemapCells(QSizeF(1100, 280), items));
        // Makes one wedge outline per sunburst cell, in the same 1100 x 280 box as the treemap.
        for (const auto& cell : ChartLayout::sunburstCells(items))
            benchmark::DoNotOptimize(ChartLayout::wedgePath(QRectF(0, 0, 1100, 280), cell.startAngle, cell.endAngle));
        // item.group is a position in groups, which is what listed holds.
        for (const auto& item : items) benchmark::DoNotOptimize(ChartLayout::dominantSourceID(groups[item.group], std::nullopt));
    }
}
BENCHMARK(BM_ChartLayout)->Unit(benchmark::kMicrosecond);

#ifdef DORVANE_RESULTS_BENCH_VIEW
// Creating the view over a model holding the 100,000 groups, showing it
// offscreen and processing events until the group list has painted.
// Counts paint events on one widget (the group list's viewport).
class PaintWatch : public QObject {
public:
    // The watch starts as soon as it is constructed, and the filter only records that a paint
    // happened.
    explicit PaintWatch(QObject* target) : target_(target) { target->installEventFilter(this); }
    bool painted = false;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == target_ && event->type() == QEvent::Paint) painted = true;
        // Returning false lets the paint event reach the widget as usual.
        return false;
    }

private:
    QObject* target_;
};

void BM_OpenView(benchmark::State& state) {
    test::ModelTestFixture fx;
    QElapsedTimer publish;
    publish.start();
    // Groups are published once, outside the loop. That duration is reported as the publish_ms
    // counter and not in the benchmark time.
    fx.publishGroups(corpus().groups);
    state.counters["publish_ms"] = static_cast<double>(publish.elapsed());  // the model's part, untimed
    for (auto _ : state) {
        // Each iteration builds a fresh view in the full layout over the same model, so every
        // measurement includes a first paint.
        auto view = std::make_unique<ResultsTabView>(fx.model(), ResultsTabView::LayoutMode::full, nullptr,
                                                     ResultsViewServices(&fx.settings));
        PaintWatch watch(view->groupColumn()->list()->viewport());
        view->resize(1240, 1800);  // tall enough that the group list is on screen
        view->show();
        // Runs the event loop until the group list's viewport has painted, giving up after 20
        // seconds.
        QElapsedTimer limit;
        limit.start();
        while (!watch.painted && limit.elapsed() < 20000) QApplication::processEvents();
        // A run whose list never paints is reported as an error instead of a time.
        if (!watch.painted) state.SkipWithError("the group list never painted");
        // Destroying the view, and handling the events that follow, stays out of the measured
        // time.
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// Only five iterations run, since each one builds and paints a whole view.
BENCHMARK(BM_OpenView)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

}  // namespace

int main(int argc, char** argv) {
    // The platform is read when QApplication is constructed, so it is set first; the offscreen
    // platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef DORVANE_RESULTS_BENCH_VIEW
    // Icons, a fixed font and the theme are set up only when the view benchmark is built.
    test::setUpIcons();
    test::useFixedFont();
    test::theme();
#endif
    // Benchmark flags are parsed after QApplication has taken its own arguments from argc and
    // argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
