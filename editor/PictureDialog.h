#pragma once
// The open and save dialogs for pictures: a file dialog with a preview of
// the selected picture beside the file list. The dialog object lives with
// its owner window and keeps the initial folder (stored between runs by the
// window's persistence component), the filter and the chosen file. Opened
// for several files, it also offers one palette and one duration for all
// the pictures.
#include <QObject>
#include <QString>
#include <QStringList>

namespace vv {

class TPictureDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(bool OnePalette READ OnePalette WRITE SetOnePalette)

public:
    enum TKind { dkOpen, dkSave };

    TPictureDialog(TKind kind, QObject* owner);

    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& dir) { FInitialDir = dir; }
    // "description (*.ext)|*.ext|..." as the picture registry builds it.
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& filter) { FFilter = filter; }
    QString DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString& ext) { FDefaultExt = ext; }
    // The chosen file; set beforehand, it is the file the dialog proposes.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& name) { FFileName = name; }
    // An open dialog that takes several files at once; off by default.
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool on) { FMultiSelect = on; }
    // Every chosen file (FileName is the first of them).
    QStringList FileNames() const { return FFileNames; }
    // "One palette for all pictures", a check box of the multi-select dialog.
    bool OnePalette() const { return FOnePalette; }
    void SetOnePalette(bool on) { FOnePalette = on; }
    // The duration, in hundredths of a second, the multi-select dialog was
    // given for all the pictures; -1 when left empty.
    int Duration() const { return FDuration; }

    // Shows the dialog modally over parent; true when the user chose a file.
    // A save dialog adds the default extension to a name typed without one
    // and asks before overwriting an existing file.
    bool Execute(QWidget* parent);

private:
    TKind FKind;
    QString FInitialDir;
    QString FFilter;
    QString FDefaultExt;
    QString FFileName;
    QStringList FFileNames;
    bool FMultiSelect = false;
    bool FOnePalette = false;
    int FDuration = -1;
};

// Turns a "text|patterns|text|patterns" filter into Qt's name filters
// ("text (patterns)" entries; the description already carries the patterns).
QStringList NameFiltersFromFilter(const QString& filter);

} // namespace vv
