/*
 * Watches its form's events through an event filter so that the form's placement and linked state
 * are saved and restored between runs. The first non-spontaneous show attaches the component
 * (Loaded) and, when active, restores. An accepted close saves, and destruction saves once more
 * only if nothing was saved since the last restore. Each save or restore opens a fresh registry or
 * ini store through TStoreSession and closes it when it leaves, so StoreObject is non-null only
 * meanwhile. TIniLink objects register in FLinks and are called after the form's own placement,
 * and TFormStorage adds "Component.Property" lines resolved against the form's children.
 */
#include "FormPlacement.h"

#include "FormSettings.h"
#include "StoredProperties.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace vv {

// Default means all eight fields are zero, checked through the defaulted operator==, so any single
// non-zero limit counts as custom.
bool TWinMinMaxInfo::DefaultMinMaxInfo() const { return *this == TWinMinMaxInfo{}; }

// ---------------------------------------------------------------------------

TIniLink::~TIniLink() { SetStorage(nullptr); }

// Returning on the same storage keeps a link from being pushed into FLinks twice; the old
// storage's list is always cleaned before the new one is joined.
void TIniLink::SetStorage(TFormPlacement* storage) {
    if (storage == FStorage) return;
    if (FStorage) std::erase(FStorage->FLinks, this);
    FStorage = storage;
    if (FStorage) FStorage->FLinks.push_back(this);
}

TCustomStore* TIniLink::StoreObject() const { return FStorage ? FStorage->StoreObject() : nullptr; }

// Uses the section as set, not IniSection's fallback: with "Main" this gives "Main\", with nothing
// set it gives an empty prefix.
QString TIniLink::SectionPrefix() const {
    if (!FStorage || FStorage->IniSectionProperty().isEmpty()) return QString();
    return FStorage->IniSectionProperty() + QLatin1Char('\\');
}

// ---------------------------------------------------------------------------

namespace {

// Closes the placement's store when a save or restore leaves, also by an exception.
class TStoreSession {
public:
    // open runs inside the constructor; if it throws, no object exists, so the destructor and
    // close never run.
    TStoreSession(std::function<void()> open, std::function<void()> close) : FClose(std::move(close)) { open(); }
    ~TStoreSession() { FClose(); }
    TStoreSession(const TStoreSession&) = delete;
    TStoreSession& operator=(const TStoreSession&) = delete;

private:
    std::function<void()> FClose;
};

} // namespace

// Only a top-level window gets state and position saving by default; the event filter sees show
// and close before the form handles them.
TFormPlacement::TFormPlacement(QWidget* form) : QObject(form), FForm(form) {
    FOptions = form && form->isWindow() ? (TPlacementOption::fpState | TPlacementOption::fpPosition) : 0;
    if (form) form->installEventFilter(this);
}

TFormPlacement::~TFormPlacement() {
    // Runs first, while FLinks and the form pointer are intact; it does nothing when a derived
    // destructor already ran it.
    SaveOnDestroy();
    // Links are told last first that the storage goes away.
    while (!FLinks.empty()) FLinks.back()->SetStorage(nullptr);
    FStore.reset();
    if (FForm) FForm->removeEventFilter(this);
}

QString TFormPlacement::IniFileName() const {
    if (!FIniFileName.isEmpty()) return FIniFileName;
    return FUseRegistry ? DefaultRegistryKey() : DefaultIniFileName();
}

QString TFormPlacement::IniSection() const {
    if (!FIniSection.isEmpty()) return FIniSection;
    // Remembered at attaching: while the form is being destroyed its class
    // can no longer be told.
    return FAttached ? FDefaultSection : DefaultStorageSection(FForm.data());
}

void TFormPlacement::Loaded() {
    // Runs at most once, and not at all without a form, so the recorded limits are the form's own
    // and not ones applied here later.
    if (FAttached || !FForm) return;
    FDefaultSection = DefaultStorageSection(FForm.data());
    FAttached = true;
    FOwnMinimumSize = FForm->minimumSize();
    FOwnMaximumSize = FForm->maximumSize();
    FOwnFlags = FForm->windowFlags();
    // The form counts as having a maximize button when the hint is set or when it does not
    // customize its title bar hints at all.
    FHadMaximize = FOwnFlags.testFlag(Qt::WindowMaximizeButtonHint) || !FOwnFlags.testFlag(Qt::CustomizeWindowHint);
    ApplyPreventResize();
    Attached();
}

void TFormPlacement::SetPreventResize(bool value) {
    if (value == FPreventResize) return;
    FPreventResize = value;
    // Before attaching, only the flag is kept; Loaded applies it to the form.
    if (FAttached) {
        ApplyPreventResize();
        ApplySizeLimits();
    }
}

void TFormPlacement::SetMinMaxInfo(const TWinMinMaxInfo& value) {
    FMinMaxInfo = value;
    if (FAttached) ApplySizeLimits();
}

void TFormPlacement::ApplyPreventResize() {
    QWidget* form = FForm.data();
    if (!form || !form->isWindow()) return;
    // Recorded on the form so ReadFormPlacement and HasFixedBorder can tell this fixing from a
    // form fixed by its own design.
    form->setProperty(PreventResizeProperty, FPreventResize);
    // Dialog windows never regain a maximize button, even when resizing is allowed.
    const bool dialog = (FOwnFlags & Qt::WindowType_Mask) == Qt::Dialog;
    const bool wantMaximize = !FPreventResize && FHadMaximize && !dialog;
    // Without a maximize icon the title bar lists its remaining icons itself.
    const Qt::WindowFlags flags =
        wantMaximize ? FOwnFlags
                     : (FOwnFlags | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) &
                           ~Qt::WindowMaximizeButtonHint;
    // Leaving identical flags alone avoids re-creating the window needlessly.
    if (form->windowFlags() == flags) return;
    // Changing the border icons re-creates the window: no save or restore
    // may run from the hide and show this causes.
    const bool wasActive = FActive;
    const bool wasVisible = form->isVisible();
    FActive = false;
    form->setWindowFlags(flags);
    // Setting window flags hides a widget, so a visible form must be shown again.
    if (wasVisible) form->show();
    FActive = wasActive;
}

void TFormPlacement::ApplySizeLimits() {
    QWidget* form = FForm.data();
    if (!form || !form->isWindow()) return;
    const bool wanted = FPreventResize || !FMinMaxInfo.DefaultMinMaxInfo();
    // Once limits were applied, lifting them still runs so the form's own limits are put back.
    if (!wanted && !FLimitsApplied) return; // the form's own limits stay untouched
    FLimitsApplied = wanted;
    if (FPreventResize) {
        form->setFixedSize(form->size());
        return;
    }
    const TWinMinMaxInfo& m = FMinMaxInfo;
    // Each zero field falls back to the form's own limit: with only MinTrackWidth 300 set, the
    // minimum becomes 300 wide by the own height, and the maximum stays the form's own.
    form->setMinimumSize(m.MinTrackWidth ? m.MinTrackWidth : FOwnMinimumSize.width(),
                         m.MinTrackHeight ? m.MinTrackHeight : FOwnMinimumSize.height());
    form->setMaximumSize(m.MaxTrackWidth ? m.MaxTrackWidth : FOwnMaximumSize.width(),
                         m.MaxTrackHeight ? m.MaxTrackHeight : FOwnMaximumSize.height());
}

void TFormPlacement::OpenStore() {
    if (FUseRegistry)
        FStore = std::make_unique<TRegistryStore>(IniFileName());
    else
        FStore = std::make_unique<TIniFileStore>(IniFileName());
}

void TFormPlacement::CloseStore() { FStore.reset(); }

QString TFormPlacement::ReadStoreString(const QString& section, const QString& ident, const QString& defaultValue) {
    // Inside a save or restore the open store is reused; otherwise a store lives only for this one
    // call.
    if (FStore) return FStore->ReadString(section, ident, defaultValue);
    TStoreSession session([this] { OpenStore(); }, [this] { CloseStore(); });
    return FStore->ReadString(section, ident, defaultValue);
}

void TFormPlacement::WriteStoreString(const QString& section, const QString& ident, const QString& value) {
    if (FStore) return FStore->WriteString(section, ident, value);
    TStoreSession session([this] { OpenStore(); }, [this] { CloseStore(); });
    FStore->WriteString(section, ident, value);
}

void TFormPlacement::EraseStoreSection(const QString& section) {
    if (FStore) return FStore->EraseSection(section);
    TStoreSession session([this] { OpenStore(); }, [this] { CloseStore(); });
    FStore->EraseSection(section);
}

void TFormPlacement::ReadPlacement() {
    // A bad value stops only the part that reads it; the first failure is
    // passed on when everything else was read.
    std::exception_ptr failure;
    // Each part is tried on its own, so a bad value in the form's placement still lets every link
    // load its state.
    auto attempt = [&failure](const std::function<void()>& part) {
        try {
            part();
        } catch (const std::exception&) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (FForm && FForm->isWindow())
        attempt([this] {
            ReadFormPlacement(FForm.data(), FStore.get(), IniSection(), Has(FOptions, TPlacementOption::fpState),
                              Has(FOptions, TPlacementOption::fpPosition));
        });
    for (std::size_t i = 0; i < FLinks.size(); ++i)
        if (FLinks[i]->OnLoadState) attempt([this, i] { FLinks[i]->OnLoadState(this); });
    if (failure) std::rethrow_exception(failure);
}

void TFormPlacement::WritePlacement() {
    if (FForm && FForm->isWindow()) WriteFormPlacement(FForm.data(), FStore.get(), IniSection());
    // Nothing is written when the focused widget has no object name, so a previously stored
    // ActiveControl remains.
    if (Has(FOptions, TPlacementOption::fpActiveControl) && FForm)
        if (QWidget* focused = FForm->focusWidget(); focused && !focused->objectName().isEmpty())
            FStore->WriteString(IniSection(), QStringLiteral("ActiveControl"), focused->objectName());
    // Visible is true only for a save made from SaveOnDestroy, false for a save after an accepted
    // close.
    FStore->WriteBool(IniSection(), QStringLiteral("Visible"), FDestroying);
    for (std::size_t i = 0; i < FLinks.size(); ++i)
        if (FLinks[i]->OnSaveState) FLinks[i]->OnSaveState(this);
}

void TFormPlacement::RestoreActiveControl() {
    const QString name = FStore->ReadString(IniSection(), QStringLiteral("ActiveControl"), QString());
    if (name.isEmpty() || !FForm) return;
    QWidget* control = FForm->findChild<QWidget*>(name);
    // A name that is missing, unfocusable or disabled leaves focus where the form put it.
    if (control && control->focusPolicy() != Qt::NoFocus && control->isEnabled()) control->setFocus();
}

void TFormPlacement::RestoreFromStore() {
    // Clearing FSaved makes destruction save again unless a close saves first.
    FSaved = false;
    std::exception_ptr failure;
    {
        TStoreSession session([this] { OpenStore(); }, [this] { CloseStore(); });
        try {
            ReadPlacement();
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        // Also after a bad value: closing then writes sound values over it.
        FRestored = true;
        if (OnRestorePlacement) OnRestorePlacement(this);
        if (Has(FOptions, TPlacementOption::fpActiveControl)) RestoreActiveControl();
    }
    // Runs after the store is closed and the geometry restored, because PreventResize fixes the
    // form at its current size.
    ApplySizeLimits();
    if (failure) std::rethrow_exception(failure);
}

void TFormPlacement::SaveToStore() {
    // An active placement that was never restored returns without writing, while an inactive one
    // still saves when called directly.
    if (!FRestored && FActive) return; // a form never shown keeps the stored values
    TStoreSession session([this] { OpenStore(); }, [this] { CloseStore(); });
    WritePlacement();
    if (OnSavePlacement) OnSavePlacement(this);
    FSaved = true;
}

void TFormPlacement::FormCloseAccepted() {
    // An inactive placement is not saved on close; failures are reported against the form rather
    // than thrown into the close handling.
    if (!FActive || !FForm) return;
    try {
        SaveToStore();
    } catch (const std::exception& e) {
        ReportException(FForm.data(), e);
    }
}

void TFormPlacement::SaveOnDestroy() {
    // The flag makes the base destructor's call a no-op after the derived one.
    if (FDestroySaveDone) return;
    FDestroySaveDone = true;
    // A save after an accepted close already wrote Visible as false, so that value is kept.
    if (!FActive || FSaved || !FForm) return;
    FDestroying = true;
    try {
        SaveToStore();
    } catch (const std::exception& e) {
        // Reported with no sender because the form may already be partly destroyed.
        ReportException(nullptr, e);
    }
    FDestroying = false;
}

bool TFormPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FForm) return false;
    // Spontaneous shows come from the window system, for example un-minimizing, and must not
    // restore again.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        Loaded();
        if (FActive) {
            try {
                RestoreFromStore();
            } catch (const std::exception& e) {
                ReportException(FForm.data(), e);
            }
        }
    } else if (event->type() == QEvent::Close && !FInCloseQuery) {
        // The form decides first whether it closes; only then is it saved.
        FInCloseQuery = true;
        // Re-sending the event with FInCloseQuery set lets this filter pass it through to the
        // form; returning true stops the original from being delivered twice.
        QCoreApplication::sendEvent(FForm.data(), event);
        FInCloseQuery = false;
        if (event->isAccepted()) FormCloseAccepted();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

TFormStorage::TFormStorage(QWidget* form) : TFormPlacement(form) {}

// Called here so the virtual WritePlacement still reaches TFormStorage and its properties are
// saved; the base destructor then finds the save done.
TFormStorage::~TFormStorage() { SaveOnDestroy(); }

void TFormStorage::SetStoredProps(const QStringList& lines) {
    FStoredProps.clear();
    for (const QString& line : lines) AddStoredProp(line);
    // Resolves at once when a form exists; otherwise lines wait for Attached.
    if (Restored() || Form()) ResolveStoredProps();
}

QStringList TFormStorage::StoredProps() const {
    QStringList lines;
    for (const auto& p : FStoredProps) lines << p.Line;
    return lines;
}

void TFormStorage::Attached() { ResolveStoredProps(); }

void TFormStorage::ResolveStoredProps() {
    // Resolved entries stay; a line without a dot or with an empty part is dropped. " Edit1 . Text
    // " becomes "Edit1.Text". A component that cannot be found, or whose QPointer became null, is
    // looked up by name again and dropped if still missing.
    std::erase_if(FStoredProps, [this](TStoredProp& p) {
        if (p.Component) return false;
        const qsizetype dot = p.Line.indexOf(QLatin1Char('.'));
        if (dot < 0) return true;
        const QString component = p.Line.left(dot).trimmed();
        const QString property = p.Line.mid(dot + 1).trimmed();
        if (component.isEmpty() || property.isEmpty() || !Form()) return true;
        p.Component = Form()->objectName() == component ? Form() : Form()->findChild<QObject*>(component);
        p.Line = component + QLatin1Char('.') + property;
        return p.Component.isNull();
    });
}

// Routing through ReadStoreString and the others means property access outside a save or restore
// opens its own store per call.
TPropsStorage TFormStorage::MakePropsStorage() {
    TPropsStorage props;
    props.Section = IniSection();
    props.OnWriteString = [this](const QString& s, const QString& i, const QString& v) { WriteStoreString(s, i, v); };
    props.OnReadString = [this](const QString& s, const QString& i, const QString& d) {
        return ReadStoreString(s, i, d);
    };
    props.OnEraseSection = [this](const QString& s) { EraseStoreSection(s); };
    return props;
}

void TFormStorage::SaveProperties() {
    ResolveStoredProps();
    MakePropsStorage().StoreObjectsProps(Form(), FStoredProps);
}

void TFormStorage::RestoreProperties() {
    ResolveStoredProps();
    MakePropsStorage().LoadObjectsProps(Form(), FStoredProps);
}

void TFormStorage::WritePlacement() {
    TFormPlacement::WritePlacement();
    // Properties are written after the placement and link states, inside the same store session.
    SaveProperties();
}

void TFormStorage::ReadPlacement() {
    std::exception_ptr failure;
    try {
        TFormPlacement::ReadPlacement();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    try {
        // Properties are restored even when the base read failed, whose failure is rethrown
        // afterwards.
        RestoreProperties();
    } catch (const std::exception&) {
        // Stored properties are a convenience: a bad value never stops the restore.
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace vv
