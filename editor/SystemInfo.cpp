/*
 * Gathers the facts the about box shows about the machine: a one-line system name from Qt's system
 * queries, the physical memory and its load from the Linux memory counters, and a locale-formatted
 * number for showing such figures.
 */
#include "editor/SystemInfo.h"

#include <QFile>
#include <QLocale>
#include <QSysInfo>

#include <cmath>

namespace vv {

QString GetSystemVersionText() {
    const QString system = QSysInfo::prettyProductName();
    const QString kernel = QSysInfo::kernelType();
    QString text = system;
    // The kernel name is added only when the product name lacks it, with its first letter raised,
    // so "linux" becomes "Linux".
    if (!kernel.isEmpty() && !system.contains(kernel, Qt::CaseInsensitive))
        text += QStringLiteral(", ") + kernel.left(1).toUpper() + kernel.mid(1);
    if (!QSysInfo::kernelVersion().isEmpty()) text += QLatin1Char(' ') + QSysInfo::kernelVersion();
    return text.trimmed();
}

TMemoryStatus GetMemoryStatus() {
    // /proc/meminfo counts in KiB: "MemTotal:  16314256 kB".
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    std::uint64_t totalKiB = 0, availableKiB = 0;
    bool haveAvailable = false;
    // Files under /proc report no size: read them whole, not up to their "end".
    for (const QByteArray& line : file.readAll().split('\n')) {
        // simplified() collapses the runs of spaces, so "MemTotal:  16314256 kB" splits into the
        // name, the number and the unit.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) continue;
        if (fields[0] == "MemTotal:")
            totalKiB = fields[1].toULongLong();
        else if (fields[0] == "MemAvailable:") {
            availableKiB = fields[1].toULongLong();
            haveAvailable = true;
        }
    }
    TMemoryStatus status;
    status.TotalPhysical = totalKiB * 1024;
    // The load is left at zero unless MemAvailable was read and does not exceed the total; e.g.
    // total 16000000 KiB, available 4000000 KiB gives 75 percent.
    if (totalKiB > 0 && haveAvailable && availableKiB <= totalKiB)
        status.MemoryLoad = static_cast<int>(std::lround(100.0 * double(totalKiB - availableKiB) / double(totalKiB)));
    return status;
}

QString FormatThousands(double value) {
    const QLocale locale;
    // Rounding to two decimals first makes 2.999 whole, so it shows as "3"; whole values print as
    // integers.
    const double rounded = std::round(value * 100.0) / 100.0;
    if (rounded == std::floor(rounded)) return locale.toString(static_cast<qulonglong>(rounded));
    QString text = locale.toString(rounded, 'f', 2);
    // Only one trailing zero can remain here, since whole values returned above: "1.50" becomes
    // "1.5".
    if (text.endsWith(QLatin1Char('0'))) text.chop(1);
    return text;
}

} // namespace vv
