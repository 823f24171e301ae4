#pragma once
// TQvErrorDialog: the application's report of an exception that escaped an
// event handler: the error icon, a one-line message, and a details panel with
// the code address, the exception's class, the module and the full message.
#include "platform/qt/Application.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QFrame;

namespace vv {

class TQvLabel;

class TQvErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TQvErrorDialog(QWidget* parent = nullptr);
    ~TQvErrorDialog() override;

    // The application's exception handler while this dialog is installed.
    void HandleApplicationException(QObject* sender, const std::exception& e);

    // May rewrite the short message; exceptions it raises are swallowed.
    std::function<void(const std::exception& e, QString& message)> OnErrorMessage;

    bool DetailsShown() const { return FDetailsShown; }
    int HelpContext() const { return FHelpContext; }
    const std::exception* CurrentException() const { return FCurrentException; }

    // The form's components.
    QWidget* BasicPanel;
    QWidget* TopPanel;
    QWidget* BottomPanel;
    QWidget* RightPanel;
    QWidget* IconPanel;
    QLabel* IconImage;
    QLabel* ErrorText;
    QWidget* ButtonPanel;
    QPushButton* OKBtn;
    QPushButton* DetailsBtn;
    QFrame* DetailsPanel;
    TQvLabel* AddrLabel;
    TQvLabel* TypeLabel;
    QLineEdit* ErrorAddress;
    QLineEdit* ErrorType;
    QPlainTextEdit* MessageText;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void DetailsBtnClick();
    void SetDetailsShown(bool value);
    void FillDetails();
    void FilterErrorMessage(QString& message);
    void HelpRequest();

    bool FDetailsShown = false;
    int FDetailsHeight = 0;
    const std::exception* FCurrentException = nullptr;
    TExceptionEvent FPreviousExceptionHandler;
    QString FHelpFileName;
    int FHelpContext = 0;
};

// The installed dialog; null until InstallErrorDialog.
extern QPointer<TQvErrorDialog> ErrorDialog;
// The help context used when an exception carries none.
extern int DefaultErrorHelpContext;

// Replaces the installed dialog (if any) by a new one owned by the application.
void InstallErrorDialog();

// Turns a code address into one relative to the module that holds it and
// gives that module's file name (see ModuleOfAddress).
void ErrorInfo(std::uintptr_t& address, QString& moduleName);

// The class name the details show for an exception.
QString ExceptionClassName(const std::exception& e);

} // namespace vv
