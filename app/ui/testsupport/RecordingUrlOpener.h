#pragma once
// A URL opener for tests: records every address and opens nothing. It is
// the program's current opener for its lifetime. Header-only; the test
// target links dorvane_ui_shell, which holds UrlOpener.
#include <QList>
#include <QUrl>

#include "UrlOpener.h"

namespace dorvane::test {

class RecordingUrlOpener : public UrlOpener {
public:
    RecordingUrlOpener() { UrlOpener::setCurrent(this); }
    ~RecordingUrlOpener() override { UrlOpener::setCurrent(nullptr); }
    RecordingUrlOpener(const RecordingUrlOpener&) = delete;
    RecordingUrlOpener& operator=(const RecordingUrlOpener&) = delete;

    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

}  // namespace dorvane::test
