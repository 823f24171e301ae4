#pragma once
// Where forms keep their state: the names of the store and its sections,
// the store functions that tolerate a missing store, and the writing and
// reading of a window's placement.
#include "platform/qt/SettingsStore.h"

#include <QString>

class QObject;
class QScreen;
class QWidget;

namespace vv {

// Module settings for DefaultRegistryKey.
extern bool RegistryKeyFromTitle;
extern QString RegistryCompanyName;

// The application's title, or the program file's name without extension.
QString ApplicationTitle();
// "Software\" [company "\"] (title or program name).
QString DefaultRegistryKey();
// The program file's name with its extension replaced by ".INI".
QString DefaultIniFileName();
// The section a component keeps its values in (class name of a form, form
// class name followed by the name of a control on it, ...).
QString DefaultStorageSection(const QObject* component);
// A class name as the program shows it: without namespace qualification.
QString ShortClassName(const QObject* object);

// Store access that does nothing (or answers the default) without a store.
QString StoreReadString(TCustomStore* store, const QString& section, const QString& ident, const QString& defaultValue);
void StoreWriteString(TCustomStore* store, const QString& section, const QString& ident, const QString& value);
int StoreReadInteger(TCustomStore* store, const QString& section, const QString& ident, int defaultValue);
void StoreWriteInteger(TCustomStore* store, const QString& section, const QString& ident, int value);
void StoreEraseSection(TCustomStore* store, const QString& section);

// The screen a form is on (the primary screen before it is shown).
QScreen* FormScreen(const QWidget* form);
// "(%dx%d)" with the screen's size in pixels.
QString ResolutionSuffix(const QWidget* form);
// The screen's logical pixels per inch, as a whole number.
int ScreenPixelsPerInch(const QWidget* form);

// Window placement of a top-level form: "Flags", "ShowCmd", "PixelsPerInch",
// "MinMaxPos" and "NormPos" (each under the resolution-specific name first,
// then the plain one).
void WriteFormPlacement(QWidget* form, TCustomStore* store, const QString& section);
void ReadFormPlacement(QWidget* form, TCustomStore* store, const QString& section, bool restoreState,
                       bool restorePosition);

// Dynamic property on a form whose fixed size comes from PreventResize (its
// border is still a sizing one, so a stored size applies).
inline constexpr const char* PreventResizeProperty = "vvPreventResize";

// Sends an exception to the application's error report (the error dialog
// when installed).
void ReportException(QObject* sender, const std::exception& e);

} // namespace vv
