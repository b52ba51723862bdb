// On Windows the user's AppData folders are private already: a file there
// is the user's own, and new files take the folder's permissions.
#include "privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace privatefiles {

// What this file says for a person, in the run's language where the program
// loads a translation (bgk); the windows load none and show it as written.
struct PrivateFilesText
{
    Q_DECLARE_TR_FUNCTIONS(Journal)
};

bool isOwnFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

bool makeFolder(const QString& path, bool, QString* error)
{
    if (!QDir().mkpath(path) || !isOwnFolder(path)) {
        *error = path + PrivateFilesText::tr(": папка не создана");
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
        *error = path + PrivateFilesText::tr(": не открыт");
        return false;
    }
    return true;
}

bool makePrivate(const QString& path)
{
    return QFileInfo(path).isFile();
}

} // namespace privatefiles
