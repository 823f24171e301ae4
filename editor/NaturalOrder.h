#pragma once
// File names in the order a person expects: runs of digits compare as
// numbers (photo2 before photo10), letters without regard to case.
#include <QString>
#include <QStringList>

namespace vv {

// True when a comes before b; names equal but for case or leading zeros
// still have an order, so that a sort gives the same result every time.
bool NaturalLess(const QString& a, const QString& b);

// Sorts paths by their file names in natural order (then by folder).
void SortByFileName(QStringList& paths);

} // namespace vv
