#pragma once
// The results view over the real model in a temporary home: three sources
// (Alpha, Beta, Gamma), helpers that make groups of records, and the view
// shown offscreen at a fixed size.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "AppViewModelTestSeam.h"
#include "FileListView.h"
#include "FilesColumn.h"
#include "ModelTestFixture.h"
#include "ResultsTabView.h"

namespace dorvane::testing {

class ResultsViewHarness {
public:
    ResultsViewHarness() {
        a = fx.addSourceFolder("A", "Alpha");
        b = fx.addSourceFolder("B", "Beta");
        c = fx.addSourceFolder("C", "Gamma");
        fx.model();
    }

    FileRecord record(const std::string& relative, std::int64_t size, const ScanSource& source) {
        FileRecord file;
        file.url = FileURL(fx.path(relative));
        file.size = size;
        file.sourceID = source.id;
        file.modDate = Date::fromUnixSeconds(1.7e9);
        return file;
    }
    static DuplicateGroup group(std::vector<FileRecord> files) { return test::ModelTestFixture::groupOf(std::move(files)); }

    // Groups of two files in source `s` (first) and `t`, sizes falling.
    std::vector<DuplicateGroup> pairs(int count, const ScanSource& s, const ScanSource& t, std::int64_t size = 100000) {
        std::vector<DuplicateGroup> groups;
        for (int i = 0; i < count; ++i) {
            const std::string name = "file" + std::to_string(i) + ".bin";
            groups.push_back(group({record("A/" + name, size - i, s), record("B/copy of " + name, size - i, t)}));
        }
        return groups;
    }

    void publish(std::vector<DuplicateGroup> groups) { fx.publishGroups(std::move(groups)); }

    ResultsTabView& show(ResultsTabView::LayoutMode mode = ResultsTabView::LayoutMode::embedded,
                         QSize size = QSize(1240, 1100), ResultsViewServices services = {}) {
        services.settings = &fx.settings;
        view = std::make_unique<ResultsTabView>(fx.model(), mode, nullptr, std::move(services));
        view->resize(size);
        view->show();
        QApplication::processEvents();
        return *view;
    }

    AppViewModel& model() { return fx.model(); }
    void select(const DuplicateGroup& group) { model().setSelectedGroupID(group.id()); }
    FileListView& files() const { return *view->filesColumn()->list(); }

    // Clicks the centre of one control of a file row, as drawn.
    static void clickRow(FileListView& list, int row, FileRowGeometry::Part part) {
        using Part = FileRowGeometry::Part;
        const FileRowGeometry g = list.rowGeometry(row);
        const QRectF rect = part == Part::reveal      ? g.reveal
                            : part == Part::quickLook ? g.quickLook
                            : part == Part::info      ? g.info
                            : part == Part::button    ? g.button
                                                      : g.name;
        ASSERT_FALSE(rect.isEmpty()) << "row " << row;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center().toPoint());
    }

    test::ModelTestFixture fx;
    ScanSource a, b, c;
    std::unique_ptr<ResultsTabView> view;
};

}  // namespace dorvane::testing
