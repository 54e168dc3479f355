/*
 * Test doubles that stand in for the save panel and the alert presenter by recording each call,
 * plus a scope guard for the length of a test. FakeSavePanel returns whatever answer the test set,
 * so leaving it empty plays a cancelled panel. The guard switches Qt, C++ and C number formatting
 * together and puts all three back on destruction.
 */
#pragma once
// Fakes for the save panel and the alert, and a comma-decimal locale for the
// length of a test (C, C++ and Qt locales alike).
#include <QLocale>

#include <clocale>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "AlertPresenter.h"
#include "SavePanel.h"

namespace dorvane::testing {

class FakeSavePanel : public SavePanel {
public:
    std::optional<QString> answer;
    std::vector<SavePanelRequest> requests;
    std::optional<QString> run(const SavePanelRequest& request) override {
        requests.push_back(request);
        return answer;
    }
};

class FakeAlertPresenter : public AlertPresenter {
public:
    std::vector<QString> messages;
    void presentFailure(const QString&, const QString& message) override { messages.push_back(message); }
};

// Fallback facet for when de_DE.UTF-8 is not installed; grouping "\3" groups digits by three, so
// 1234567.5 prints as 1.234.567,5.
struct CommaDecimalPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class GermanLocaleScope {
public:
    // All three locales are captured before any is changed; setlocale with nullptr only queries,
    // and its result is copied into a string because later setlocale calls may overwrite the
    // returned buffer.
    GermanLocaleScope() : previousQt_(QLocale()), previousStd_(std::locale()), previousC_(std::setlocale(LC_ALL, nullptr)) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        try {
            std::locale::global(std::locale("de_DE.UTF-8"));  // also sets the C locale
        } catch (const std::runtime_error&) {
            // Only the C++ global locale changes on this path: the combined locale has no name, so
            // the C locale keeps its previous setting.
            std::locale::global(std::locale(std::locale(), new CommaDecimalPoint));
        }
    }
    ~GermanLocaleScope() {
        // The C++ locale is restored first because std::locale::global may reset the C locale; the
        // explicit setlocale afterwards puts back the exact saved C setting.
        std::locale::global(previousStd_);
        std::setlocale(LC_ALL, previousC_.c_str());
        QLocale::setDefault(previousQt_);
    }

private:
    QLocale previousQt_;
    std::locale previousStd_;
    std::string previousC_;
};

}  // namespace dorvane::testing
