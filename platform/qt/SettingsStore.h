#pragma once
// The key/value stores that remember forms and options between runs. Both
// kinds are addressed as section, value name and text value:
//  - TRegistryStore: the per-user configuration file under the XDG
//    configuration folder, through QSettings. A store name such as
//    "Software\ZD\ZD Gif Vavavezo" names organisation "ZD" and application
//    "ZD Gif Vavavezo"; a section is a group (a backslash in a section name
//    nests groups). Every value is written as text.
//  - TIniFileStore: a plain INI file with the classic quoting rule.
// A settings file that cannot be read never stops the program: the store
// then answers every read with its default, and the problem is reported once
// per file through SettingsErrorReporter. A damaged configuration file (not
// text, or not parsable) is set aside as "<file>.damaged" and replaced by a
// clean one when the store is next written.
#include <QString>

#include <functional>
#include <memory>

class QSettings;

namespace vv {

class TCustomStore {
public:
    virtual ~TCustomStore() = default;
    virtual QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    // Text read as a number: decimal, or hexadecimal after "0x"/"0X"; the
    // default when the value is missing or not a number.
    virtual int ReadInteger(const QString& section, const QString& ident, int defaultValue);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    virtual void EraseSection(const QString& section) = 0;
};

// Receives the message of a settings file that could not be read or written.
// Reports go out at most once per file and process. Unset: the application's
// exception report (qWarning without a TApplication).
extern std::function<void(const QString& message)> SettingsErrorReporter;

class TRegistryStore : public TCustomStore {
public:
    // Opens (and creates on first write) the store named by storeName. A value
    // written by hand without quotes reads as its text, commas included.
    explicit TRegistryStore(const QString& storeName);
    ~TRegistryStore() override;

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void EraseSection(const QString& section) override;

    // The configuration file that backs a store name.
    static QString FileNameForStore(const QString& storeName);
    QString FileName() const;

private:
    std::unique_ptr<QSettings> FSettings;
    bool FUnreadable = false;
};

// Changes are written to the file when the store is closed (destroyed).
class TIniFileStore : public TCustomStore {
public:
    // A relative file name lives in the user's configuration folder.
    explicit TIniFileStore(const QString& fileName);
    ~TIniFileStore() override;

    static constexpr int MaxValueLength = 1023;

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void EraseSection(const QString& section) override;

    QString FileName() const;

private:
    struct TIniData;
    void Save();
    std::unique_ptr<TIniData> FData;
};

} // namespace vv
