#pragma once
// A file name as the codec and the picture classes open it: the file
// system's own bytes for the name.
#include <QFile>
#include <QString>

#include <string>

namespace vv {

inline std::string LocalPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

} // namespace vv
