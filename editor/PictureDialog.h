#pragma once
// The open and save dialogs for pictures: a file dialog with a preview of
// the selected picture beside the file list. The dialog object lives with
// its owner window and keeps the initial folder (stored between runs by the
// window's persistence component), the filter and the chosen file.
#include <QObject>
#include <QString>

namespace vv {

class TPictureDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)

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
};

// Turns a "text|patterns|text|patterns" filter into Qt's name filters
// ("text (patterns)" entries; the description already carries the patterns).
QStringList NameFiltersFromFilter(const QString& filter);

} // namespace vv
