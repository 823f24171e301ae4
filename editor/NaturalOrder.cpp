/*
 * Orders strings naturally: CompareLoosely walks both strings side by side, comparing each pair of
 * digit runs as whole numbers (found with DigitRunEnd and compared by CompareNumbers) and every
 * other character case-folded. NaturalLess breaks the ties this leaves with plain QString order,
 * so any two different strings get a fixed order. SortByFileName stable-sorts paths by their file
 * names, then by absolute folder.
 */
#include "editor/NaturalOrder.h"

#include <QFileInfo>

#include <algorithm>

namespace vv {

namespace {

// Returns the index just past the digit run starting at from, or from itself when no digit is
// there.
qsizetype DigitRunEnd(const QString& text, qsizetype from) {
    while (from < text.size() && text[from].isDigit()) ++from;
    return from;
}

// Compares the numbers two digit runs spell, however long: without their
// leading zeros, the longer run is the larger number.
int CompareNumbers(QStringView a, QStringView b) {
    const auto significant = [](QStringView run) {
        qsizetype zeros = 0;
        while (zeros + 1 < run.size() && run[zeros] == QLatin1Char('0')) ++zeros;
        return run.mid(zeros);
    };
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

// Natural comparison; ties (case, leading zeros) left at 0.
int CompareLoosely(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype endA = DigitRunEnd(a, i);
            const qsizetype endB = DigitRunEnd(b, j);
            // For example, "007" and "7" are both "7" once their leading zeros go, so they tie and
            // the scan goes on after both runs.
            if (const int order = CompareNumbers(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j)))
                return order;
            i = endA;
            j = endB;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // Whichever string has characters left comes later: "ab" against "abc" gives 0 - 1 = -1.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

} // namespace

bool NaturalLess(const QString& a, const QString& b) {
    if (const int order = CompareLoosely(a, b)) return order < 0;
    return a < b;
}

void SortByFileName(QStringList& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        const QFileInfo x(a);
        const QFileInfo y(b);
        if (x.fileName() != y.fileName()) return NaturalLess(x.fileName(), y.fileName());
        return NaturalLess(x.absolutePath(), y.absolutePath());
    });
}

} // namespace vv
