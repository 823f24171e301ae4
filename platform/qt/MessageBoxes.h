#pragma once
// Modal message boxes over the active window.
#include <QMessageBox>
#include <QString>

namespace vv {

// Shows a modal box; returns the button pressed.
QMessageBox::StandardButton MessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// An information box with an OK button, titled with the application title.
void ShowInformation(const QString& text);

} // namespace vv
