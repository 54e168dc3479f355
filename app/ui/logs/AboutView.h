#pragma once
// The About window's content: the program's icon, name, version and build
// number, the copyright line when there is one, one sentence on what the
// program does, and OK (also Return), which closes the window. Uses no model
// and stores nothing.
#include <QString>
#include <QWidget>

class QLabel;

namespace dorvane {

class GlassButton;

// What the window shows of the build. Empty texts are missing values.
struct AboutInfo {
    QString version;      // the application version
    QString buildNumber;  // from CMake
    QString copyright;    // from CMake; empty hides its line

    // The running program's values.
    static AboutInfo current();
};

// "Version <version> (<build>)", an em dash for each missing value.
QString aboutVersionLine(const AboutInfo& info);

class AboutView : public QWidget {
    Q_OBJECT

public:
    explicit AboutView(QWidget* parent = nullptr) : AboutView(AboutInfo::current(), parent) {}
    explicit AboutView(const AboutInfo& info, QWidget* parent = nullptr);

    // The application's icon, or the symbol standing in for it.
    QWidget* iconView() const { return icon_; }
    GlassButton* okButton() const { return ok_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* icon_ = nullptr;
    GlassButton* ok_ = nullptr;
};

}  // namespace dorvane
