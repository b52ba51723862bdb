/*
 * Creates and opens the user's private files and folders with POSIX calls. Each function opens a
 * path without following a link at its end, then examines or changes what it opened through the
 * descriptor, so a path swapped in between cannot alter the answer. The file functions hand that
 * descriptor to the caller's QFile, which closes it from then on. Failures come back as false,
 * with a text in *error where the function takes one.
 */
#include "privatefiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace privatefiles {

namespace {

// What this file says for a person, in the run's language where the program
// loads a translation (bgk); the windows load none and show it as written.
struct PrivateFilesText
{
    Q_DECLARE_TR_FUNCTIONS(Journal)
};

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reading by others is allowed, writing is not: mode 0644 passes, 0664 fails on the group's write
// bit.
bool ownAndClosed(const struct stat& st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens a folder without following a link in its place.
int openFolder(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool isOwnFolder(const QString& path)
{
    const int fd = openFolder(path);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && ownAndClosed(st);
    ::close(fd);
    return own;
}

bool makeFolder(const QString& path, bool tighten, QString* error)
{
    // Made absolute and stripped of a trailing slash, so that path() on the next line yields the
    // real parent.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString parent = QFileInfo(clean).path();
    // Recurses only while the parent is missing, and stops at the root, which is its own parent. A
    // parent that already exists is not checked for owner or mode.
    if (parent != clean && !QFileInfo(parent).isDir()) {
        QString parentError;
        if (!makeFolder(parent, false, &parentError)) {
            *error = parentError;
            return false;
        }
    }
    // EEXIST is no failure: the folder may be old or just made by another process. Whatever stands
    // there is judged below.
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST) {
        *error = clean + QStringLiteral(": ") + reason(errno);
        return false;
    }
    const int fd = openFolder(clean);
    if (fd < 0) {
        *error = clean + QStringLiteral(": ") + reason(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // An own folder of mode 0755 becomes 0700. The second fstat refreshes st, as the check below
    // must see the new mode. Without tighten 0755 is accepted as it is, and 0775 is refused.
    if (ok && tighten && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, st.st_mode & 0700) == 0 && ::fstat(fd, &st) == 0;
    ok = ok && ownAndClosed(st);
    ::close(fd);
    if (!ok)
        *error = clean + PrivateFilesText::tr(
                             ": не папка этого пользователя или в неё могут писать другие");
    return ok;
}

bool createFile(QFile& file, const QString& path, QString* error)
{
    // O_EXCL makes an existing name an error, on which the spill code moves on to its next
    // numbered name.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = path + QStringLiteral(": ") + reason(errno);
        return false;
    }
    // Whatever the umask, nobody else reads it.
    ::fchmod(fd, 0600);
    // Once this succeeds the QFile owns the descriptor; on failure it is still ours to close.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool openOwnFile(QFile& file, const QString& path, QString* error)
{
    // O_NONBLOCK keeps the open from waiting for a writer when a named pipe stands at the path;
    // the check for a plain file then refuses it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = path + QStringLiteral(": ") + reason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownAndClosed(st)) {
        ::close(fd);
        *error = path + PrivateFilesText::tr(
                            ": не файл этого пользователя или в него могут писать другие");
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool makePrivate(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Bits are only taken away: 0644 becomes 0600, and 0444 becomes 0400. A file already closed to
    // others is left alone.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                    && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0600) == 0);
    ::close(fd);
    return ok;
}

} // namespace privatefiles
