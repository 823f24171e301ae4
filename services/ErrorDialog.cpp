/*
 * An error dialog that replaces the application's exception handler. FormCreate, run from the
 * constructor, saves the handler already set on TApplication and installs
 * HandleApplicationException; the destructor puts the saved one back. With no earlier handler, an
 * exception is shown modally. FormShow fills the short message and help context from
 * FCurrentException, and the Details button toggles a lower panel that FillDetails fills with
 * address, type name and full message. InstallErrorDialog gives one such dialog to the
 * application, releasing any earlier one.
 */
#include "ErrorDialog.h"

#include "ShadowLabel.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeExit.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/ExceptionAddress.h"
#include "platform/qt/ResourceStrings.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QWhatsThis>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace vv {

// QPointer becomes null once the dialog is destroyed, so InstallErrorDialog can test it.
QPointer<TQvErrorDialog> ErrorDialog;
// Used when the exception carries no help context of its own; 0 means no help.
int DefaultErrorHelpContext = 0;

namespace {

// Pixel layout: the basic part is ClientWidth minus the button column wide and BasicHeight high.
// The details panel lies under it at its design height.
constexpr int ClientWidth = 380;
constexpr int BasicHeight = 108;
constexpr int DetailsDesignHeight = 144;
constexpr int ButtonPanelWidth = 92;

// Blanks and control characters off both ends.
QString Trim(const QString& s) {
    // Anything up to and including a space counts as blank. An all-blank string ends with first
    // past last, which gives mid of length 0, an empty result.
    int first = 0, last = int(s.size()) - 1;
    while (first <= last && s[first] <= QLatin1Char(' ')) ++first;
    while (last >= first && s[last] <= QLatin1Char(' ')) --last;
    return s.mid(first, last - first + 1);
}

QString MessageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

QWidget* Panel(QWidget* parent, const QRect& bounds) {
    auto* panel = new QWidget(parent);
    panel->setGeometry(bounds);
    return panel;
}

QLineEdit* ReadOnlyField(QWidget* parent, const QRect& bounds) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(bounds);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

TQvLabel* DetailLabel(QWidget* parent, const QRect& bounds, const QString& caption) {
    auto* label = new TQvLabel(parent);
    label->SetAutoSize(false);
    label->SetShadowSize(0);
    label->SetAlignment(Qt::AlignRight);
    label->SetCaption(caption);
    label->setGeometry(bounds);
    return label;
}

// The code format: message, the code as at least eight hexadecimal digits,
// and as a signed decimal.
QString WithErrorCode(const QString& message, int code) {
    // A negative code shows as its 32-bit pattern: -1 gives FFFFFFFF and -1, while 255 gives
    // 000000FF and 255.
    const QString hex = QString::number(quint32(code), 16).toUpper().rightJustified(8, QLatin1Char('0'));
    return LoadStr(SErrorCodeFormat).arg(message, hex, QString::number(code));
}

} // namespace

QString ExceptionClassName(const std::exception& e) {
    // The program's own exceptions report their own class name; any other type is demangled with
    // the Itanium ABI call.
    if (auto* own = dynamic_cast<const Exception*>(&e)) return QString::fromLatin1(own->ClassName());
    const char* mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle returns malloc'd memory, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    // If demangling fails, the raw mangled name is shown.
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

void ErrorInfo(std::uintptr_t& address, QString& moduleName) {
    // address goes in absolute and comes out relative to its module.
    const TModuleAddress module = ModuleOfAddress(address);
    address = module.RelativeAddress;
    moduleName = module.ModuleName;
}

TQvErrorDialog::TQvErrorDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);

    BasicPanel = Panel(this, QRect(0, 0, ClientWidth - ButtonPanelWidth, BasicHeight));
    TopPanel = Panel(BasicPanel, QRect(0, 0, 288, 10));
    BottomPanel = Panel(BasicPanel, QRect(0, 98, 288, 10));
    RightPanel = Panel(BasicPanel, QRect(280, 10, 8, 88));
    IconPanel = Panel(BasicPanel, QRect(0, 10, 53, 88));
    IconImage = new QLabel(IconPanel);
    IconImage->setGeometry(8, 1, 34, 34);
    ErrorText = new QLabel(BasicPanel);
    ErrorText->setGeometry(53, 10, 227, 88);
    ErrorText->setWordWrap(true);
    ErrorText->setTextFormat(Qt::PlainText);
    ErrorText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ButtonPanel = Panel(this, QRect(ClientWidth - ButtonPanelWidth, 0, ButtonPanelWidth, BasicHeight));
    OKBtn = new QPushButton(ButtonPanel);
    OKBtn->setGeometry(7, 12, 79, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    DetailsBtn = new QPushButton(ButtonPanel);
    DetailsBtn->setGeometry(7, 65, 79, 25);
    connect(DetailsBtn, &QPushButton::clicked, this, &TQvErrorDialog::DetailsBtnClick);

    DetailsPanel = new QFrame(this);
    DetailsPanel->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // The dialog is first built with the details panel at its design height, so FormCreate can
    // record that height before FormShow collapses the panel.
    DetailsPanel->setGeometry(0, BasicHeight, ClientWidth, DetailsDesignHeight);
    AddrLabel = DetailLabel(DetailsPanel, QRect(53, 11, 121, 13), QStringLiteral("Error address: "));
    TypeLabel = DetailLabel(DetailsPanel, QRect(53, 30, 121, 13), QStringLiteral("Error Type: "));
    ErrorAddress = ReadOnlyField(DetailsPanel, QRect(180, 8, 192, 20));
    ErrorType = ReadOnlyField(DetailsPanel, QRect(180, 27, 192, 20));
    MessageText = new QPlainTextEdit(DetailsPanel);
    MessageText->setGeometry(7, 53, 366, 84);
    MessageText->setReadOnly(true);
    MessageText->setFocusPolicy(Qt::ClickFocus);
    QPalette memoPalette = MessageText->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    MessageText->setPalette(memoPalette);

    setFixedSize(ClientWidth, BasicHeight + DetailsDesignHeight);
    FormCreate();
}

void TQvErrorDialog::FormCreate() {
    // This height is read while the panel still has its design height; SetDetailsShown later
    // shrinks the panel to 0 and grows it back to this value.
    FDetailsHeight = DetailsPanel->height();
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    setWindowIcon(icon);
    IconImage->setPixmap(icon.pixmap(32, 32));
    setWindowTitle(LoadStr(SErrorCaption));
    OKBtn->setText(LoadStr(SOKButton));
    if (TApplication* app = TApplication::Instance()) {
        // The handler saved here is called instead of showing the dialog, and is restored by the
        // destructor.
        FPreviousExceptionHandler = app->OnException;
        app->OnException = [this](QObject* sender, const std::exception& e) { HandleApplicationException(sender, e); };
    }
}

TQvErrorDialog::~TQvErrorDialog() {
    if (TApplication* app = TApplication::Instance()) app->OnException = FPreviousExceptionHandler;
}

void TQvErrorDialog::HandleApplicationException(QObject* sender, const std::exception& e) {
    // The cursor is reset and stay-on-top windows are normalized for the report; they are restored
    // after it, even when reporting throws.
    SetScreenCursor(crDefault);
    TApplication* app = TApplication::Instance();
    if (app) app->NormalizeTopMosts();
    try {
        // There are three cases. An earlier handler gets the exception. Otherwise the dialog is
        // shown, unless a report is already running or the application is terminating. In those
        // remaining cases the application's own ShowException reports it.
        if (FPreviousExceptionHandler) {
            FPreviousExceptionHandler(sender, e);
        } else if (!FCurrentException && !(app && app->Terminated())) {
            // FCurrentException points at the caught exception only while exec runs; the guard
            // clears it on every exit, including a throw.
            FCurrentException = &e;
            const TScopeExit reset([this] { FCurrentException = nullptr; });
            FormShow();
            exec();
        } else if (app) {
            app->ShowException(e);
        }
    } catch (...) {
        // Nothing that happens while reporting may escape the report.
    }
    if (app) app->RestoreTopMosts();
}

void TQvErrorDialog::FormShow() {
    const auto* own = dynamic_cast<const Exception*>(FCurrentException);
    // A non-zero help context adds the title bar's help button.
    FHelpContext = own && own->HelpContext() != 0 ? own->HelpContext() : DefaultErrorHelpContext;
    FHelpFileName.clear();
    setWindowFlag(Qt::WindowContextHelpButtonHint, FHelpContext != 0);

    // A period is appended, and only the first line survives FilterErrorMessage.
    QString message = Trim(MessageOf(*FCurrentException)) + QLatin1Char('.');
    FilterErrorMessage(message);
    ErrorText->setText(message);
    SetDetailsShown(false);
    DetailsBtn->setEnabled(true);
}

void TQvErrorDialog::FilterErrorMessage(QString& message) {
    // Only a CRLF ends the first line; a bare LF is kept. The OnErrorMessage hook may then rewrite
    // the text.
    const qsizetype lineBreak = message.indexOf(QLatin1String("\r\n"));
    if (lineBreak >= 0) message.truncate(lineBreak);
    if (!OnErrorMessage) return;
    try {
        OnErrorMessage(*FCurrentException, message);
    } catch (...) {
        // The message stays as the hook left it.
    }
}

void TQvErrorDialog::DetailsBtnClick() { SetDetailsShown(!FDetailsShown); }

void TQvErrorDialog::SetDetailsShown(bool value) {
    // Updates stay off while the sizes change; the guard turns them back on even if FillDetails
    // throws.
    setUpdatesEnabled(false);
    const TScopeExit resume([this] { setUpdatesEnabled(true); });
    const QString details = LoadStr(SDetails);
    if (value) {
        // When showing, the panel grows before the dialog does; when hiding, the dialog shrinks
        // first.
        DetailsPanel->resize(DetailsPanel->width(), FDetailsHeight);
        setFixedSize(ClientWidth, DetailsPanel->height() + BasicPanel->height());
        // The ampersand makes the first letter of the caption the button's accelerator.
        DetailsBtn->setText(QStringLiteral("<< &") + details);
        FillDetails();
    } else {
        setFixedSize(ClientWidth, BasicPanel->height());
        DetailsPanel->resize(DetailsPanel->width(), 0);
        DetailsBtn->setText(QLatin1Char('&') + details + QStringLiteral(" >>"));
    }
    DetailsPanel->setEnabled(value);
    FDetailsShown = value;
}

void TQvErrorDialog::FillDetails() {
    // Outside a report there is no exception to describe.
    if (!FCurrentException) return;
    const std::exception& e = *FCurrentException;
    const std::uintptr_t raised = ExceptionAddress(e);
    std::uintptr_t relative = raised;
    QString moduleName;
    ErrorInfo(relative, moduleName);
    // The address label is greyed when the module-relative address is 0.
    AddrLabel->setEnabled(relative != 0);
    // The field shows the raw absolute address, padded to at least 8 hex digits, not the relative
    // one.
    ErrorAddress->setText(QString::number(quint64(raised), 16).toUpper().rightJustified(8, QLatin1Char('0')));
    ErrorType->setText(ExceptionClassName(e));
    TypeLabel->setEnabled(!ErrorType->text().isEmpty());

    QString message = Trim(MessageOf(e));
    // Lone LFs become CRLF only when no CRLF is present, so existing CRLFs are not doubled. All of
    // them return to LF below.
    if (!message.contains(QLatin1String("\r\n"))) message.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // A coded error shows its code through the code format instead of a final period.
    if (auto* coded = dynamic_cast<const ECodedError*>(&e))
        message = WithErrorCode(message, coded->ErrorCode());
    else
        message += QLatin1Char('.');

    QString details = LoadStr(SExceptionInModule).arg(moduleName, message);
    // The memo breaks lines at line feeds alone.
    details.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    MessageText->setPlainText(details);
}

void TQvErrorDialog::keyReleaseEvent(QKeyEvent* event) {
    // F1 opens help on key release, and only when a help context is set.
    if (event->key() == Qt::Key_F1 && FHelpContext != 0) {
        HelpRequest();
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

bool TQvErrorDialog::event(QEvent* event) {
    // The title bar's help button asks for help on the dialog itself.
    if (event->type() == QEvent::EnterWhatsThisMode && FHelpContext != 0) {
        // Leaving What's This mode first gives back the normal cursor before help opens.
        QWhatsThis::leaveWhatsThisMode();
        HelpRequest();
        return true;
    }
    return QDialog::event(event);
}

void TQvErrorDialog::HelpRequest() {
    TApplication* app = TApplication::Instance();
    if (!app) return;
    const QString savedHelpFile = app->HelpFile;
    // FHelpFileName is cleared on every show, so the application's help file is normally used. A
    // set name would replace it only for this call, and the guard restores it.
    if (!FHelpFileName.isEmpty()) app->HelpFile = FHelpFileName;
    const TScopeExit restore([app, savedHelpFile] { app->HelpFile = savedHelpFile; });
    app->HelpContext(FHelpContext);
}

void InstallErrorDialog() {
    TApplication* app = TApplication::Instance();
    if (!app) throw Exception("The error dialog needs the program's application object");
    // The earlier dialog is released and destroyed before the new one is built. Its destructor
    // restores the handler it had saved, so the new dialog saves that handler rather than the old
    // dialog's.
    if (ErrorDialog) app->Release(ErrorDialog.data()).reset();
    ErrorDialog = app->Own(std::make_unique<TQvErrorDialog>());
}

} // namespace vv
