#pragma once
// Stored properties: reads and writes a component's Q_PROPERTYs as text,
// found by name (case-insensitively) through the meta-object system.
// Encoding by kind: integers in decimal; characters as themselves; enums
// and Booleans by member name ("True"/"False"); floating point in general
// format (7 significant digits for float, 15 for double) with "."; strings
// as they are; flag sets as "[A,B]"; variants by their text; string lists in
// a section of their own ("Count", "Item0", ...); object references by name
// ("(null)", "Name" or "Form.Name").
#include <QMetaProperty>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vv {

struct TStoredProp;

// The properties of one object, looked up by name without regard to case.
class TPropInfoList {
public:
    explicit TPropInfoList(const QObject* object);
    std::optional<QMetaProperty> Find(const QString& name) const;
    int Count() const { return int(FProps.size()); }
    const QMetaProperty& operator[](int i) const { return FProps[std::size_t(i)]; }

private:
    std::vector<QMetaProperty> FProps;
};

enum class TPropKind {
    pkUnknown,
    pkInteger,
    pkChar,
    pkEnumeration,
    pkFloat,
    pkString,
    pkSet,
    pkVariant,
    pkStringList,
    pkComponent
};
TPropKind PropertyKind(const QMetaProperty& prop);

class TPropsStorage {
public:
    using TReadStrEvent = std::function<QString(const QString& section, const QString& ident, const QString& def)>;
    using TWriteStrEvent = std::function<void(const QString& section, const QString& ident, const QString& value)>;
    using TEraseSectEvent = std::function<void(const QString& section)>;

    TReadStrEvent OnReadString;
    TWriteStrEvent OnWriteString;
    TEraseSectEvent OnEraseSection;
    QString Section;
    // The form whose components are named without a form prefix.
    QWidget* Owner = nullptr;

    // Writes (reads) every line "Component.Property" of the list for the
    // components of ownerForm; lines without a component are dropped first.
    void StoreObjectsProps(QWidget* ownerForm, std::vector<TStoredProp>& list);
    void LoadObjectsProps(QWidget* ownerForm, std::vector<TStoredProp>& list);

    // One property of one object; the value name is prefix + name.
    void StoreProperty(QObject* object, const QMetaProperty& prop, const QString& valueName);
    void LoadProperty(QObject* object, const QMetaProperty& prop, const QString& valueName);

    // The text a property is stored as; empty for kinds not stored as text.
    QString PropertyText(const QObject* object, const QMetaProperty& prop) const;
    // Applies a stored text to a property; text that does not fit the kind
    // leaves it unchanged (an integer becomes 0).
    void ApplyText(QObject* object, const QMetaProperty& prop, const QString& text) const;

private:
    void RefreshList(std::vector<TStoredProp>& list) const;
    QString ListSection(const QString& valueName) const;
    QString ComponentText(const QObject* component) const;
    void ApplyComponentText(QObject* object, const QMetaProperty& prop, const QString& text) const;
};

} // namespace vv
