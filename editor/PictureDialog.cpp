/*
 * Builds and runs a Qt file dialog for pictures, using Qt's own dialog instead of the native one
 * so a preview label can be placed in its grid layout. Execute turns the stored filter into Qt
 * name filters and proposes the stored folder and file. For an open dialog with MultiSelect on, it
 * also adds a palette check box and a duration spin box under the file list. Each change of the
 * current entry in the list redraws the preview. On acceptance, the chosen files are stored as
 * absolute paths and the extra choices are read back into the object's fields.
 */
#include "editor/PictureDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QSpinBox>

namespace vv {

namespace {

// The preview shows at most 160 x 160 pixels; its label adds 8 pixels for the frame.
constexpr int PreviewSize = 160;
// The longest a frame can show: its delay is kept in milliseconds in 16 bits.
constexpr int MaxDurationHundredths = 65535 / 10;

// Shows the picture under the cursor of the file list, scaled down to fit.
void ShowPreview(QLabel* preview, const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // size() reads only the header. A picture larger than the preview in either direction is
    // decoded already shrunk with its aspect ratio kept, so 640 x 320 becomes 160 x 80. Smaller
    // pictures keep their own size.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > PreviewSize || size.height() > PreviewSize))
        reader.setScaledSize(size.scaled(PreviewSize, PreviewSize, Qt::KeepAspectRatio));
    // A path that is not a file, such as a folder, is not read: the label is left empty. A file
    // that fails to decode shows "(no preview)".
    const QImage image = QFileInfo(path).isFile() ? reader.read() : QImage();
    if (image.isNull()) {
        preview->setPixmap(QPixmap());
        preview->setText(QFileInfo(path).isFile() ? QObject::tr("(no preview)") : QString());
    } else {
        preview->setPixmap(QPixmap::fromImage(image));
    }
}

// True when one of the filter's patterns matches the file name.
bool FilterShows(const QString& filter, const QString& fileName) {
    // Patterns sit at the odd positions: "GIF (*.gif)|*.gif;*.giff" splits into the description
    // and "*.gif;*.giff", which is split again at ';' for QDir::match.
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 1; i < parts.size(); i += 2)
        if (QDir::match(parts[i].split(QLatin1Char(';'), Qt::SkipEmptyParts), fileName)) return true;
    return false;
}

} // namespace

TPictureDialog::TPictureDialog(TKind kind, QObject* owner) : QObject(owner), FKind(kind) {}

// Works on pairs; a last description with no pattern part is dropped by the i + 1 bound.
// "Pictures|*.gif;*.bmp" gives "Pictures (*.gif *.bmp)". A description that already holds '(' is
// kept, with its ';' turned into spaces.
QStringList NameFiltersFromFilter(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        result << (parts[i].contains(QLatin1Char('(')) ? QString(parts[i]).replace(QLatin1Char(';'), QLatin1Char(' '))
                                                       : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return result;
}

bool TPictureDialog::Execute(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(objectName());
    dialog.setOption(QFileDialog::DontUseNativeDialog); // the preview needs our own layout
    dialog.setAcceptMode(FKind == dkOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Only an open dialog takes several files; a save dialog ignores MultiSelect.
    const bool several = FKind == dkOpen && FMultiSelect;
    dialog.setFileMode(FKind == dkSave ? QFileDialog::AnyFile
                                       : (several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    dialog.setNameFilters(NameFiltersFromFilter(FFilter));
    dialog.setDefaultSuffix(FDefaultExt);
    if (!FInitialDir.isEmpty()) dialog.setDirectory(FInitialDir);
    if (!FFileName.isEmpty()) {
        const QFileInfo info(FFileName);
        // The proposed file's folder is used only when no InitialDir is set.
        if (FInitialDir.isEmpty()) dialog.setDirectory(info.absolutePath());
        // A file the filter hides (the picture last inserted, when Open shows
        // GIF files only) is not proposed.
        if (FilterShows(FFilter, info.fileName())) dialog.selectFile(info.fileName());
    }

    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->setFixedSize(PreviewSize + 8, PreviewSize + 8);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The preview goes into a new column on the right, spanning from row 1 down to the last
    // existing row. If the layout is not a grid, the label is never placed.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& path) { ShowPreview(preview, path); });

    // Several pictures: the palette choice, and one duration for all of them
    // (left empty, the pictures keep their own).
    QCheckBox* onePalette = nullptr;
    QSpinBox* duration = nullptr;
    if (several) {
        onePalette = new QCheckBox(QObject::tr("One palette for all pictures"), &dialog);
        onePalette->setObjectName(QStringLiteral("OnePalette"));
        onePalette->setChecked(FOnePalette);
        duration = new QSpinBox(&dialog);
        duration->setObjectName(QStringLiteral("Duration"));
        // -1 is the empty state: the special value text shows a blank for the minimum. The maximum
        // keeps duration times 10 within 16 bits.
        duration->setRange(-1, MaxDurationHundredths);
        duration->setSpecialValueText(QStringLiteral(" "));
        duration->setValue(-1);
        auto* durationLabel = new QLabel(QObject::tr("Duration (1/100 s):"), &dialog);
        durationLabel->setBuddy(duration);
        auto* row = new QHBoxLayout;
        row->addWidget(onePalette);
        row->addStretch();
        row->addWidget(durationLabel);
        row->addWidget(duration);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addLayout(row, grid->rowCount(), 0, 1, grid->columnCount());
    }

    // On cancel, or when no file is selected, every stored field keeps its earlier value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FFileNames.clear();
    for (const QString& file : dialog.selectedFiles()) FFileNames << QFileInfo(file).absoluteFilePath();
    FFileName = FFileNames.constFirst();
    // OnePalette changes only when its box was shown. Duration falls back to -1 for a single-file
    // dialog.
    if (onePalette) FOnePalette = onePalette->isChecked();
    FDuration = duration ? duration->value() : -1;
    return true;
}

} // namespace vv
