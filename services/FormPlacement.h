#pragma once
// Form persistence: TFormPlacement remembers a form's window placement and
// state between runs, TFormStorage also a list of named component properties,
// and TIniLink lets another component (the speed bar) keep its state in the
// same store. Values are restored when the form is shown and saved when it
// closes (or is destroyed without closing).
#include "platform/qt/SettingsStore.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vv {

class TFormPlacement;
class TPropsStorage;

// Size limits of a form; 0 means no limit.
class TWinMinMaxInfo {
public:
    int MaxPosLeft = 0;
    int MaxPosTop = 0;
    int MaxSizeHeight = 0;
    int MaxSizeWidth = 0;
    int MaxTrackHeight = 0;
    int MaxTrackWidth = 0;
    int MinTrackHeight = 0;
    int MinTrackWidth = 0;

    bool DefaultMinMaxInfo() const;
    bool operator==(const TWinMinMaxInfo&) const = default;
};

enum class TPlacementOption { fpState = 1, fpPosition = 2, fpActiveControl = 4 };
using TPlacementOptions = int;
constexpr TPlacementOptions operator|(TPlacementOption a, TPlacementOption b) { return int(a) | int(b); }
constexpr bool Has(TPlacementOptions set, TPlacementOption o) { return (set & int(o)) != 0; }

using TPlacementNotifyEvent = std::function<void(QObject* sender)>;

// The link through which a component keeps its own state in a storage.
class TIniLink {
public:
    TIniLink() = default;
    ~TIniLink();
    TIniLink(const TIniLink&) = delete;
    TIniLink& operator=(const TIniLink&) = delete;

    TFormPlacement* LinkedStorage() const { return FStorage; }
    void SetStorage(TFormPlacement* storage);
    // The storage's open store during a save or restore; null otherwise.
    TCustomStore* StoreObject() const;
    // The storage's IniSection as set, followed by a backslash when not empty.
    QString SectionPrefix() const;

    TPlacementNotifyEvent OnSaveState;
    TPlacementNotifyEvent OnLoadState;

private:
    friend class TFormPlacement;
    TFormPlacement* FStorage = nullptr;
};

class TFormPlacement : public QObject {
    Q_OBJECT
public:
    // The form is the owner; the component watches its show and close events
    // and saves at destruction when closing did not.
    explicit TFormPlacement(QWidget* form);
    ~TFormPlacement() override;

    QWidget* Form() const { return FForm; }

    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    QString IniFileName() const;
    void SetIniFileName(const QString& value) { FIniFileName = value; }
    // The section as set (may be empty) and as used.
    QString IniSectionProperty() const { return FIniSection; }
    QString IniSection() const;
    void SetIniSection(const QString& value) { FIniSection = value; }
    const TWinMinMaxInfo& MinMaxInfo() const { return FMinMaxInfo; }
    void SetMinMaxInfo(const TWinMinMaxInfo& value);
    TPlacementOptions Options() const { return FOptions; }
    void SetOptions(TPlacementOptions value) { FOptions = value; }
    bool PreventResize() const { return FPreventResize; }
    void SetPreventResize(bool value);
    bool UseRegistry() const { return FUseRegistry; }
    void SetUseRegistry(bool value) { FUseRegistry = value; }

    TPlacementNotifyEvent OnSavePlacement;
    TPlacementNotifyEvent OnRestorePlacement;

    // Attaches to the form once it is built; the first show does it when the
    // form has not called it.
    void Loaded();
    void SaveToStore();
    void RestoreFromStore();
    // Single reads and writes use the open store or open one for the call.
    virtual QString ReadStoreString(const QString& section, const QString& ident, const QString& defaultValue);
    virtual void WriteStoreString(const QString& section, const QString& ident, const QString& value);
    void EraseStoreSection(const QString& section);

    // The store while a save or restore runs.
    TCustomStore* StoreObject() const { return FStore.get(); }
    bool Restored() const { return FRestored; }
    bool Saved() const { return FSaved; }

protected:
    virtual void WritePlacement();
    virtual void ReadPlacement();
    // The form's close was allowed / the form is going away.
    void FormCloseAccepted();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Subclasses finish their own attaching here.
    virtual void Attached() {}
    // Called from the destructor chain before the store is torn down; the
    // most derived class runs it so that its own values are still there.
    void SaveOnDestroy();

private:
    friend class TIniLink;
    void OpenStore();
    void CloseStore();
    void ApplyPreventResize();
    void ApplySizeLimits();
    void RestoreActiveControl();

    QPointer<QWidget> FForm;
    bool FActive = true;
    QString FIniFileName;
    QString FIniSection;
    TWinMinMaxInfo FMinMaxInfo;
    TPlacementOptions FOptions;
    bool FPreventResize = false;
    bool FUseRegistry = false;

    std::unique_ptr<TCustomStore> FStore;
    std::vector<TIniLink*> FLinks;
    bool FSaved = false;
    bool FRestored = false;
    bool FDestroying = false;
    bool FHadMaximize = true;
    bool FAttached = false;
    bool FInCloseQuery = false;
    bool FDestroySaveDone = false;
    // The form's own size limits, put back when ours are lifted.
    Qt::WindowFlags FOwnFlags;
    QSize FOwnMinimumSize;
    QSize FOwnMaximumSize;
    bool FLimitsApplied = false;
    QString FDefaultSection;
};

// One stored property line: "Component.Property" and the component it names.
struct TStoredProp {
    QString Line;
    QPointer<QObject> Component;
};

class TFormStorage : public TFormPlacement {
    Q_OBJECT
public:
    explicit TFormStorage(QWidget* form);
    ~TFormStorage() override;

    // Lines "ComponentName.PropertyName"; blanks around either part are ignored.
    void AddStoredProp(const QString& line) { FStoredProps.push_back({line, nullptr}); }
    void SetStoredProps(const QStringList& lines);
    QStringList StoredProps() const;

    void SaveProperties();
    void RestoreProperties();

protected:
    void WritePlacement() override;
    void ReadPlacement() override;
    void Attached() override;

private:
    void ResolveStoredProps();
    TPropsStorage MakePropsStorage();
    std::vector<TStoredProp> FStoredProps;
};

} // namespace vv
