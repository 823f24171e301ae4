/*
 * Builds modal QMessageBox dialogs parented to the active window, with their text shown literally.
 */
#include "MessageBoxes.h"

#include "Application.h"

namespace vv {

QMessageBox::StandardButton MessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    // Plain text, so any markup in a message is shown as typed.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowInformation(const QString& text) {
    TApplication* app = TApplication::Instance();
    // Outside a TApplication, the title falls back to Qt's display name.
    MessageBox(text, app ? app->Title() : QApplication::applicationDisplayName(), QMessageBox::Information);
}

} // namespace vv
