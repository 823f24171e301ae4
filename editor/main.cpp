// Program start: the picture formats are registered, the error dialog is
// installed, the title set, and the main window runs until it closes. Files
// named on the command line open or are inserted once the window shows.
#include "editor/MainWindow.h"
#include "formats/PictureFormats.h"
#include "formats/metafile/Metafile.h"
#include "platform/qt/Application.h"
#include "services/ErrorDialog.h"

int main(int argc, char** argv) {
    vv::TApplication application(argc, argv);
    vv::RegisterPictureFormats(vv::CreateMetafile, vv::CreateMetafile);
    vv::InstallErrorDialog();
    application.SetTitle(QStringLiteral("ZD Gif Vavavezo"));
    vv::TVavavezoForm form;
    form.show();
    form.OpenFiles(QCoreApplication::arguments().mid(1));
    return application.exec();
}
