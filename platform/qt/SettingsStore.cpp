/*
 * Provides two key-value settings stores that share TCustomStore's integer and boolean helpers.
 * TRegistryStore maps a registry-style store name onto a QSettings INI file in the user's config
 * folder, checks the file first, and sets a damaged one aside. TIniFileStore parses its own INI
 * file into memory at construction, changes only that copy, and writes it back from the destructor
 * when anything changed. Once a file is found unreadable, writes to it are ignored. Errors go
 * through ReportOnce, which passes on only the first message for each file name.
 */
#include "SettingsStore.h"

#include "Application.h"
#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtDebug>

#include <algorithm>
#include <vector>

namespace vv {

// When set, this receives settings error messages in place of the application's exception handler.
std::function<void(const QString& message)> SettingsErrorReporter;

namespace {

// Only the first message for each file name is passed on during the whole run, even when later
// messages differ. Without a reporter it falls back to the application's exception handling, and
// without an application object to a Qt warning.
void ReportOnce(const QString& fileName, const QString& message) {
    static QSet<QString> reported;
    if (reported.contains(fileName)) return;
    reported.insert(fileName);
    if (SettingsErrorReporter)
        SettingsErrorReporter(message);
    else if (TApplication* app = TApplication::Instance())
        app->HandleException(nullptr, Exception(message.toStdString()));
    else
        qWarning("%s", qPrintable(message));
}

QString ConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// Registry-style names use backslashes; QSettings groups use slashes.
QString GroupPath(const QString& section) {
    QString path = section;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// A settings file is short text: one that is large, holds control
// characters or is not UTF-8 was damaged (or is no settings file at all).
bool IsDamagedSettingsFile(const QString& fileName) {
    constexpr qint64 MaxSettingsFileSize = 1 << 20;
    // A missing file, or one that cannot be opened, is not called damaged here; the constructor's
    // later checks deal with it.
    if (!QFileInfo(fileName).isFile()) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Files larger than 1 MiB count as damaged without being read.
    if (file.size() > MaxSettingsFileSize) return true;
    const QByteArray bytes = file.readAll();
    // Tab, newline and carriage return are the only control characters allowed.
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return control || utf8.hasError();
}

QString OneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

// Reads decimal, or hexadecimal with a 0x prefix. Hex is parsed unsigned and cast, so 0xFFFFFFFF
// gives -1. Empty or unparsable text gives the default, and so does a missing key, because
// ReadString then returns an empty string.
int TCustomStore::ReadInteger(const QString& section, const QString& ident, int defaultValue) {
    const QString text = ReadString(section, ident, QString()).trimmed();
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = int(text.mid(2).toUInt(&ok, 16));
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

void TCustomStore::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

void TCustomStore::WriteBool(const QString& section, const QString& ident, bool value) {
    // Stored as the text 1 or 0, which ReadInteger reads back as a number.
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---------------------------------------------------------------------------

QString TRegistryStore::FileNameForStore(const QString& storeName) {
    // For example, Software\Vendor\Tool becomes Vendor/Tool.conf under the config folder. The
    // prefix is removed regardless of case, leading slashes are stripped, and an empty result
    // becomes settings.conf.
    QString path = storeName;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1String("Software/"), Qt::CaseInsensitive)) path = path.mid(9);
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    if (path.isEmpty()) path = QStringLiteral("settings");
    return ConfigFolder() + QLatin1Char('/') + path + QStringLiteral(".conf");
}

// A file that looks damaged, or that QSettings reports as badly formatted, is renamed with a
// .damaged suffix, replacing any earlier copy, and a fresh QSettings starts empty under the
// original name. If the rename fails the store is marked unreadable, so the damaged file is never
// overwritten.
TRegistryStore::TRegistryStore(const QString& storeName) {
    const QString fileName = FileNameForStore(storeName);
    bool damaged = IsDamagedSettingsFile(fileName);
    if (!damaged) {
        FSettings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
        damaged = FSettings->status() == QSettings::FormatError;
    }
    if (damaged) {
        // Nothing of a damaged file is used or written back: it is set aside
        // whole and the store starts empty.
        FSettings.reset();
        const QString kept = fileName + QStringLiteral(".damaged");
        QFile::remove(kept);
        FUnreadable = !QFile::rename(fileName, kept);
        if (!FUnreadable)
            ReportOnce(fileName, QStringLiteral("The settings file \"%1\" is damaged; default settings are used and "
                                                "the damaged file is kept as \"%2\"")
                                     .arg(fileName, kept));
        FSettings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
    }
    const QFileInfo info(fileName);
    // An existing path that is not a readable file also marks the store unreadable; reads then
    // return defaults, and writes and erases are ignored.
    FUnreadable = FUnreadable || FSettings->status() != QSettings::NoError ||
                  (info.exists() && (!info.isFile() || !info.isReadable()));
    if (FUnreadable)
        ReportOnce(fileName,
                   QStringLiteral("The settings file \"%1\" cannot be read; default settings are used").arg(fileName));
}

TRegistryStore::~TRegistryStore() {
    // An unreadable store never syncs, so its file on disk is left as it was found.
    if (FUnreadable) return;
    FSettings->sync();
    // Only a failed write counts here: a format complaint comes from reading.
    if (FSettings->status() == QSettings::AccessError)
        ReportOnce(FSettings->fileName(),
                   QStringLiteral("The settings file \"%1\" cannot be written").arg(FSettings->fileName()));
}

QString TRegistryStore::FileName() const { return FSettings->fileName(); }

QString TRegistryStore::ReadString(const QString& section, const QString& ident, const QString& defaultValue) {
    if (FUnreadable) return defaultValue;
    // Backslashes in the section become QSettings group slashes. A stored value that is neither a
    // string nor a string list throws.
    const QString key = GroupPath(section) + QLatin1Char('/') + ident;
    if (!FSettings->contains(key)) return defaultValue;
    const QVariant value = FSettings->value(key);
    // A value written without quotes that holds commas reads as a list: it
    // is the same text.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    if (value.typeId() != QMetaType::QString)
        throw Exception(Format("Invalid data type for '%s'", ident.toUtf8().constData()));
    return value.toString();
}

void TRegistryStore::WriteString(const QString& section, const QString& ident, const QString& value) {
    if (FUnreadable) return;
    FSettings->setValue(GroupPath(section) + QLatin1Char('/') + ident, value);
}

void TRegistryStore::EraseSection(const QString& section) {
    if (FUnreadable) return;
    FSettings->remove(GroupPath(section));
}

// ---------------------------------------------------------------------------

struct TIniFileStore::TIniData {
    struct TEntry {
        QString Name;
        QString Value;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
    };
    QString FileName;
    std::vector<TSection> Sections;
    // Set when the file exists but cannot be opened; writes and erases then do nothing.
    bool Unreadable = false;
    // Set by any change, and the destructor saves only when it is set.
    bool Dirty = false;

    // Section names match regardless of case, and the first match wins.
    TSection* Find(const QString& name) {
        for (auto& s : Sections)
            if (s.Name.compare(name, Qt::CaseInsensitive) == 0) return &s;
        return nullptr;
    }
};

TIniFileStore::TIniFileStore(const QString& fileName) : FData(std::make_unique<TIniData>()) {
    // Relative names go under the config folder. A missing file is not an error: the store starts
    // empty and the file is created by the first save.
    FData->FileName = QDir::isAbsolutePath(fileName) ? fileName : ConfigFolder() + QLatin1Char('/') + fileName;
    QFile file(FData->FileName);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        FData->Unreadable = true;
        ReportOnce(
            FData->FileName,
            QStringLiteral("The settings file \"%1\" cannot be read; default settings are used").arg(FData->FileName));
        return;
    }
    TIniData::TSection* current = nullptr;
    // Lines are trimmed, and blank lines and those starting with ';' are skipped. A repeated
    // section header continues the earlier section; a repeated key is stored twice, and ReadString
    // returns the first.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = FData->Find(name);
            if (!current) {
                FData->Sections.push_back({name, {}});
                current = &FData->Sections.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0) continue; // lines outside a section or without a name carry nothing
        current->Entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

TIniFileStore::~TIniFileStore() {
    if (FData->Dirty) Save();
}

QString TIniFileStore::FileName() const { return FData->FileName; }

QString TIniFileStore::ReadString(const QString& section, const QString& ident, const QString& defaultValue) {
    // An unreadable file parsed to no sections, so reads need no check and always give the
    // default. Values are cut to MaxValueLength characters after unquoting.
    const TIniData::TSection* s = FData->Find(section);
    if (!s) return defaultValue;
    for (const auto& e : s->Entries) {
        if (e.Name.compare(ident, Qt::CaseInsensitive) != 0) continue;
        QString value = e.Value;
        // One pair of matching outer quotes is taken off, as INI readers do.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.left(MaxValueLength);
    }
    return defaultValue;
}

void TIniFileStore::WriteString(const QString& section, const QString& ident, const QString& value) {
    if (FData->Unreadable) return;
    // Line breaks become spaces so the value stays on one line. For example, "a" with its quotes
    // is stored with a second pair, which ReadString strips to give back "a" with one pair.
    QString text = OneLine(value);
    // A quoted value gets one more pair of quotes, so that reading keeps its own.
    if (text.size() >= 2 && (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\'')) &&
        text.back() == text.front())
        text = QLatin1Char('"') + text + QLatin1Char('"');
    TIniData::TSection* s = FData->Find(section);
    if (!s) {
        FData->Sections.push_back({section, {}});
        s = &FData->Sections.back();
    }
    for (auto& e : s->Entries)
        if (e.Name.compare(ident, Qt::CaseInsensitive) == 0) {
            e.Value = text;
            FData->Dirty = true;
            return;
        }
    s->Entries.push_back({ident, text});
    FData->Dirty = true;
}

void TIniFileStore::EraseSection(const QString& section) {
    if (FData->Unreadable) return;
    const auto before = FData->Sections.size();
    // Removes every section with that name regardless of case, and marks the store dirty only when
    // one was found.
    std::erase_if(FData->Sections,
                  [&](const TIniData::TSection& s) { return s.Name.compare(section, Qt::CaseInsensitive) == 0; });
    if (FData->Sections.size() != before) FData->Dirty = true;
}

void TIniFileStore::Save() {
    // The folder is created first. QSaveFile writes to a temporary file and replaces the target
    // only on commit, so a failed write leaves the old file in place. Sections and keys are
    // written in their stored order, with each section followed by a blank line.
    QDir().mkpath(QFileInfo(FData->FileName).absolutePath());
    QSaveFile file(FData->FileName);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (ok) {
        for (const auto& s : FData->Sections) {
            file.write("[" + s.Name.toUtf8() + "]\n");
            for (const auto& e : s.Entries) file.write(e.Name.toUtf8() + "=" + e.Value.toUtf8() + "\n");
            file.write("\n");
        }
        ok = file.commit();
    }
    if (!ok)
        ReportOnce(FData->FileName, QStringLiteral("The settings file \"%1\" cannot be written").arg(FData->FileName));
}

} // namespace vv
