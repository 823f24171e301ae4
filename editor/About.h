#pragma once
// The about box: product name and icon, version, the caller's notice, the
// operating system and the machine's physical memory. Its layout is built
// in code.
#include <QDialog>
#include <QIcon>

class QLabel;

namespace vv {

class TAboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit TAboutDialog(QWidget* owner);

    void SetVersionText(int major, int minor);
    void SetNoticeTexts(const QString& text, const QString& holder, int year);
    void SetProductAndIcon(const QString& product, const QIcon& icon);

    QLabel* FProgramIcon;
    QLabel* FProductName;
    QLabel* FProductVersion;
    QLabel* FCopyright;
    QLabel* FMemSize;
    QLabel* FPercent;
    QLabel* FSystemLine;

private:
    void ShowMemoryStatus();
};

// "Version %d.%.2d".
QString VersionText(int major, int minor);

std::unique_ptr<TAboutDialog> CreateAboutBox();
void ExecuteAboutBox(const QString& product, const QString& text, const QString& holder, const QIcon& icon, int major,
                     int minor, int year);
// The box for this application: its title and icon.
void ShowAboutBox(const QString& text, const QString& holder, int major, int minor, int year);

} // namespace vv
