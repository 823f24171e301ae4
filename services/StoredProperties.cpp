/*
 * Converts the Q_PROPERTY values of named components to and from text, and moves that text through
 * caller-supplied read, write and erase callbacks keyed by section and value name.
 * StoreObjectsProps and LoadObjectsProps set Owner and refresh the "Component.Property" lines.
 * ForEachStoredProp then resolves each property by name and passes it to StoreProperty or
 * LoadProperty. Those classify the property with PropertyKind and go through PropertyText or
 * ApplyText, except string lists, which get a section of their own. Object references are written
 * relative to Owner, so its value decides which components carry a form prefix.
 */
#include "StoredProperties.h"

#include "FormPlacement.h"
#include "FormSettings.h"

#include <QApplication>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <set>

namespace vv {

namespace {

// A stored list longer than this is taken as corrupt; only its head is read.
constexpr int MaxStoredListItems = 100000;

// The text stored for a null reference; on load it is matched case-insensitively and writes a null
// pointer.
QString NullReference() { return QStringLiteral("(null)"); }

// Kinds that are not written when their text is empty.
bool SkipsEmptyText(TPropKind kind) {
    // An empty string or reference text is still written, so it replaces an older stored value.
    // Other kinds with empty text, such as a NUL character or an enum value without a key, are
    // skipped.
    return kind != TPropKind::pkString && kind != TPropKind::pkStringList && kind != TPropKind::pkComponent;
}

// The window a component belongs to ("its owner form").
const QWidget* OwnerWindow(const QObject* component) {
    // Walks up the parents to the first QWidget and returns its window; an object with no widget
    // ancestor gives null.
    for (const QObject* o = component; o; o = o->parent())
        if (const auto* w = qobject_cast<const QWidget*>(o)) return w->window();
    return nullptr;
}

QObject* FindComponent(QWidget* form, const QString& name) {
    // findChild with an empty name would match any child, so an empty name yields no component.
    if (!form || name.isEmpty()) return nullptr;
    // findChild searches only descendants, so the form itself is checked first.
    if (form->objectName() == name) return form;
    return form->findChild<QObject*>(name);
}

} // namespace

TPropInfoList::TPropInfoList(const QObject* object) {
    const QMetaObject* meta = object->metaObject();
    // propertyCount includes the properties of the base meta-objects, starting with QObject's
    // objectName.
    for (int i = 0; i < meta->propertyCount(); ++i) FProps.push_back(meta->property(i));
}

std::optional<QMetaProperty> TPropInfoList::Find(const QString& name) const {
    for (const auto& prop : FProps)
        if (QString::fromLatin1(prop.name()).compare(name, Qt::CaseInsensitive) == 0) return prop;
    return std::nullopt;
}

TPropKind PropertyKind(const QMetaProperty& prop) {
    // A flag property also counts as an enum type, so the flag test must come before the enum
    // test.
    if (prop.isFlagType()) return TPropKind::pkSet;
    if (prop.isEnumType()) return TPropKind::pkEnumeration;
    const QMetaType type = prop.metaType();
    // Pointer-to-QObject types are tested before the switch, because their ids would otherwise
    // fall to pkUnknown.
    if (type.flags().testFlag(QMetaType::PointerToQObject)) return TPropKind::pkComponent;
    switch (type.id()) {
    case QMetaType::Bool: return TPropKind::pkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar: return TPropKind::pkInteger;
    case QMetaType::Char:
    case QMetaType::QChar:
    case QMetaType::Char16:
    case QMetaType::Char32: return TPropKind::pkChar;
    case QMetaType::Float:
    case QMetaType::Double: return TPropKind::pkFloat;
    case QMetaType::QString:
    case QMetaType::QByteArray: return TPropKind::pkString;
    case QMetaType::QVariant: return TPropKind::pkVariant;
    case QMetaType::QStringList: return TPropKind::pkStringList;
    default: return TPropKind::pkUnknown;
    }
}

QString TPropsStorage::PropertyText(const QObject* object, const QMetaProperty& prop) const {
    const QVariant value = prop.read(object);
    switch (PropertyKind(prop)) {
    case TPropKind::pkInteger: return QString::number(value.toLongLong());
    case TPropKind::pkChar: {
        const QString text = value.toString();
        // Only the first character is kept. A leading NUL counts as no character and gives empty
        // text, which is then not stored.
        return text.isEmpty() || text.front() == QChar(0) ? QString() : text.left(1);
    }
    case TPropKind::pkEnumeration:
        if (prop.metaType().id() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        // valueToKey gives null for a value without a key, which becomes empty text and is not
        // stored.
        return QString::fromLatin1(prop.enumerator().valueToKey(value.toInt()));
    case TPropKind::pkFloat:
        // 7 significant digits for float keep, for example, 0.1f as "0.1" rather than its widened
        // double digits.
        return prop.metaType().id() == QMetaType::Float ? QString::number(value.toFloat(), 'g', 7)
                                                        : QString::number(value.toDouble(), 'g', 15);
    case TPropKind::pkString: return value.toString().trimmed();
    case TPropKind::pkSet: {
        const QMetaEnum e = prop.enumerator();
        const unsigned bits = unsigned(value.toInt());
        QStringList names;
        // Bits are listed from lowest to highest, and only those with a single-bit key. Example:
        // value 5 with keys A=1 and C=4 gives "[A,C]", and 0 gives "[]", which is still stored.
        for (int bit = 0; bit < 32; ++bit) {
            if (!(bits & (1u << bit))) continue;
            if (const char* key = e.valueToKey(int(1u << bit))) names << QString::fromLatin1(key);
        }
        return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case TPropKind::pkVariant: return value.toString().trimmed();
    case TPropKind::pkComponent: return ComponentText(value.value<QObject*>());
    case TPropKind::pkStringList:
    case TPropKind::pkUnknown: break;
    }
    return QString();
}

QString TPropsStorage::ComponentText(const QObject* component) const {
    if (!component) return NullReference();
    const QWidget* owner = OwnerWindow(component);
    // Components of Owner, components that are their own window, and components with no window are
    // written bare; others get their window's name as prefix.
    if (!owner || owner == Owner || owner == component) return component->objectName();
    QString ownerName = owner->objectName();
    // An unnamed window falls back to ShortClassName without one leading 'T'. Loading matches
    // prefixes only against top-level objectName values, so such a prefix resolves only if a
    // window carries that name.
    if (ownerName.isEmpty()) {
        ownerName = ShortClassName(owner);
        if (ownerName.startsWith(QLatin1Char('T'))) ownerName.remove(0, 1);
    }
    return ownerName + QLatin1Char('.') + component->objectName();
}

void TPropsStorage::ApplyComponentText(QObject* object, const QMetaProperty& prop, const QString& text) const {
    QObject* target = nullptr;
    if (text.compare(NullReference(), Qt::CaseInsensitive) != 0) {
        // Text before the first dot names a top-level widget, matched case-insensitively; without
        // a dot the name is looked up in Owner.
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        QWidget* form = Owner;
        QString name = text;
        if (dot >= 0) {
            const QString formName = text.left(dot);
            name = text.mid(dot + 1);
            form = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName().compare(formName, Qt::CaseInsensitive) == 0) {
                    form = w;
                    break;
                }
            if (!form) return; // the owner is not open: keep the reference
        }
        // A name that is not found leaves target null, and null is then written, which clears the
        // reference.
        target = FindComponent(form, name);
        // An object of another class cannot go into this property.
        const QMetaObject* wanted = prop.metaType().metaObject();
        if (target && wanted && !target->metaObject()->inherits(wanted)) return;
    }
    // The variant is built from the property's own pointer metatype and the address of target, so
    // write receives the exact pointer type.
    prop.write(object, QVariant(prop.metaType(), &target));
}

void TPropsStorage::ApplyText(QObject* object, const QMetaProperty& prop, const QString& rawText) const {
    // Every kind is trimmed, which matches the trimming done on store for strings and list items.
    const QString text = rawText.trimmed();
    switch (PropertyKind(prop)) {
    case TPropKind::pkInteger: {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        // Unparsable integer text writes 0, while other kinds leave the property as it was.
        prop.write(object, ok ? value : 0);
        break;
    }
    case TPropKind::pkChar:
        if (!text.isEmpty()) prop.write(object, QVariant(text.front()));
        break;
    case TPropKind::pkEnumeration:
        if (prop.metaType().id() == QMetaType::Bool) {
            if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                prop.write(object, true);
            else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                prop.write(object, false);
        } else {
            const QMetaEnum e = prop.enumerator();
            // The first key equal to the text, ignoring case, is written; an unknown name changes
            // nothing.
            for (int i = 0; i < e.keyCount(); ++i)
                if (QString::fromLatin1(e.key(i)).compare(text, Qt::CaseInsensitive) == 0) {
                    prop.write(object, e.value(i));
                    break;
                }
        }
        break;
    case TPropKind::pkFloat: {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok) prop.write(object, value);
        break;
    }
    case TPropKind::pkString: prop.write(object, text); break;
    case TPropKind::pkSet: {
        // Splits on whitespace, commas and brackets, so "[A, C]" gives A and C. Unknown words are
        // ignored, so text with no known key writes 0 and clears the set.
        static const QRegularExpression separators(QStringLiteral("[\\s,\\[\\]]+"));
        const QMetaEnum e = prop.enumerator();
        unsigned bits = 0;
        for (const QString& word : text.split(separators, Qt::SkipEmptyParts))
            for (int i = 0; i < e.keyCount(); ++i)
                if (QString::fromLatin1(e.key(i)).compare(word, Qt::CaseInsensitive) == 0) {
                    bits |= unsigned(e.value(i));
                    break;
                }
        prop.write(object, QVariant::fromValue(int(bits)));
        break;
    }
    // The text is wrapped in a QVariant so that a QVariant-typed property receives the text
    // itself.
    case TPropKind::pkVariant: prop.write(object, QVariant::fromValue(QVariant(text))); break;
    case TPropKind::pkComponent: ApplyComponentText(object, prop, text); break;
    case TPropKind::pkStringList:
    case TPropKind::pkUnknown: break;
    }
}

QString TPropsStorage::ListSection(const QString& valueName) const {
    // Section "Form1" and value "Memo1_Lines" give the section "Form1.Memo1_Lines".
    return QString::asprintf("%s.%s", qUtf8Printable(Section), qUtf8Printable(valueName));
}

void TPropsStorage::StoreProperty(QObject* object, const QMetaProperty& prop, const QString& valueName) {
    const TPropKind kind = PropertyKind(prop);
    if (kind == TPropKind::pkUnknown) return;
    if (kind == TPropKind::pkStringList) {
        const QString section = ListSection(valueName);
        const QStringList lines = prop.read(object).toStringList();
        // The section is erased first so items of a longer earlier list do not remain. An empty
        // list leaves the section erased, with no Count. OnEraseSection is optional, but
        // OnWriteString is called unchecked.
        if (OnEraseSection) OnEraseSection(section);
        if (lines.isEmpty()) return;
        OnWriteString(section, QStringLiteral("Count"), QString::number(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i)
            OnWriteString(section, QString::asprintf("Item%d", int(i)), lines[i].trimmed());
        return;
    }
    const QString text = PropertyText(object, prop);
    if (text.isEmpty() && SkipsEmptyText(kind)) return;
    OnWriteString(Section, valueName, text);
}

void TPropsStorage::LoadProperty(QObject* object, const QMetaProperty& prop, const QString& valueName) {
    const TPropKind kind = PropertyKind(prop);
    if (kind == TPropKind::pkUnknown || !prop.isWritable()) return;
    if (kind == TPropKind::pkStringList) {
        const QString section = ListSection(valueName);
        bool ok = false;
        const int count = OnReadString(section, QStringLiteral("Count"), QStringLiteral("0")).trimmed().toInt(&ok);
        // A missing, non-numeric or non-positive Count leaves the property unchanged rather than
        // emptying it.
        if (!ok || count <= 0) return;
        QStringList lines;
        // At most MaxStoredListItems items are read, however large Count is.
        for (int i = 0; i < std::min(count, MaxStoredListItems); ++i)
            lines << OnReadString(section, QString::asprintf("Item%d", i), QString()).trimmed();
        prop.write(object, lines);
        return;
    }
    // The current value is the default, so a missing value changes nothing.
    const QString current = PropertyText(object, prop);
    ApplyText(object, prop, OnReadString(Section, valueName, current));
}

void TPropsStorage::RefreshList(std::vector<TStoredProp>& list) const {
    // Entries whose component has been destroyed are removed.
    std::erase_if(list, [](const TStoredProp& p) { return p.Component.isNull(); });
    for (auto& p : list) {
        const qsizetype dot = p.Line.indexOf(QLatin1Char('.'));
        // The prefix is rewritten with the component's current name, so a renamed component still
        // matches. A line with no dot keeps its whole text as the property name, because mid(0)
        // takes all of it.
        p.Line = p.Component->objectName() + QLatin1Char('.') + p.Line.mid(dot + 1).trimmed();
    }
}

namespace {

// Each value is named objectName + "_" + property, e.g. "Edit1_Text". A property that Find cannot
// resolve is skipped without notice.
template <class Action> void ForEachStoredProp(std::vector<TStoredProp>& list, Action action) {
    // Property lists are built once per distinct component, in list order.
    std::vector<std::pair<QObject*, TPropInfoList>> infos;
    for (auto& p : list) {
        QObject* component = p.Component.data();
        // Linear search over the components seen so far, so each meta-object is read once per
        // call.
        auto it = std::find_if(infos.begin(), infos.end(), [&](const auto& e) { return e.first == component; });
        if (it == infos.end()) {
            infos.emplace_back(component, TPropInfoList(component));
            it = infos.end() - 1;
        }
        const qsizetype dot = p.Line.indexOf(QLatin1Char('.'));
        const QString propName = p.Line.mid(dot + 1).trimmed();
        const auto prop = it->second.Find(propName);
        if (!prop) continue;
        action(component, *prop, component->objectName() + QLatin1Char('_') + propName);
    }
}

} // namespace

void TPropsStorage::StoreObjectsProps(QWidget* ownerForm, std::vector<TStoredProp>& list) {
    Owner = ownerForm;
    RefreshList(list);
    // Unlike loading, exceptions thrown while storing are not caught and end the whole pass.
    ForEachStoredProp(
        list, [&](QObject* c, const QMetaProperty& prop, const QString& name) { StoreProperty(c, prop, name); });
}

void TPropsStorage::LoadObjectsProps(QWidget* ownerForm, std::vector<TStoredProp>& list) {
    Owner = ownerForm;
    RefreshList(list);
    ForEachStoredProp(list, [&](QObject* c, const QMetaProperty& prop, const QString& name) {
        // One property that cannot be read does not stop the others.
        try {
            // Only std::exception is caught; anything else still ends the pass.
            LoadProperty(c, prop, name);
        } catch (const std::exception&) {}
    });
}

} // namespace vv
