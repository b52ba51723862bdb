// On Windows the user's AppData folders are private already: a file there
// is the user's own, and new files take the folder's permissions.
#include "privatefiles.h"

#include <QDir>
#include <QFileInfo>

namespace privatefiles {

bool isOwnFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

bool makeFolder(const QString& path, bool, QString* error)
{
    if (!QDir().mkpath(path) || !isOwnFolder(path)) {
        *error = path + QStringLiteral(": папка не создана");
        return false;
    }
    return true;
}

bool createFile(QFile& file, const QString& path, QString* error)
{
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool openOwnFile(QFile& file, const QString& path, QString* error)
{
    const QFileInfo info(path);
    file.setFileName(path);
    if (!info.isFile() || info.isSymLink() || !file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": не открыт");
        return false;
    }
    return true;
}

bool makePrivate(const QString& path)
{
    return QFileInfo(path).isFile();
}

} // namespace privatefiles
