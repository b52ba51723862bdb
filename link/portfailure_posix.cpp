/*
 * Turns the errno of a refused open into a PortFailure and that record into a message with advice.
 * diagnosePortFailure() picks the kind and gathers just the facts that kind needs: adapters
 * present, ownership and groups, or the programs holding the device. portFailureText() later words
 * those facts, but it also asks portDevicePath() again for the current port mapping. Facts that
 * could not be obtained stay empty, and the wording leaves them out or falls back to a shorter
 * form.
 */
#include "portfailure.h"

#include "func.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What this file says for a person, in the run's language where the program
// loads a translation (bgk); the windows load none and show it as written.
struct PortFailureText
{
    // Gives the struct a static tr() without QObject. Translations are looked up under the context
    // "PortFailure", so changing that name would detach the existing ones.
    Q_DECLARE_TR_FUNCTIONS(PortFailure)
};

QString userName(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    // An id with no account, such as that of a deleted user, is shown as its number.
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    if (const group* gr = ::getgrgid(gid))
        return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

QString modeText(mode_t mode)
{
    QString s;
    s += S_ISCHR(mode) ? u'c' : S_ISDIR(mode) ? u'd' : S_ISLNK(mode) ? u'l' : u'-';
    const char* rwx = "rwxrwxrwx";
    // The mask walks from the owner's read bit down to the others' execute bit. For 0660 it gives
    // "rw-rw----", so a character device reads "crw-rw----".
    for (int i = 0; i < 9; ++i)
        s += (mode & (0400 >> i)) ? QChar::fromLatin1(rwx[i]) : u'-';
    return s;
}

// Whether the user is in `gid`: as primary group or listed as a member.
bool listedIn(gid_t gid, uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    if (pw == nullptr)
        return false;
    // The primary group is tested separately because a group's member list need not name those who
    // have it as primary.
    if (pw->pw_gid == gid)
        return true;
    // Copied, since the library may reuse the record's storage in later lookups.
    const QByteArray name(pw->pw_name);
    const group* gr = ::getgrgid(gid);
    if (gr == nullptr)
        return false;
    for (char** member = gr->gr_mem; member != nullptr && *member != nullptr; ++member)
        if (name == *member)
            return true;
    return false;
}

// Asks what this process actually holds, while listedIn() asks the account database. The two
// differ when a user was added to a group after logging in.
bool inSession(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    // If getgroups() fails it returns -1, the loop makes no pass and the answer is false.
    for (int i = 0; i < n; ++i)
        if (groups[i] == gid)
            return true;
    return false;
}

void describePermissions(PortFailure& f)
{
    f.user = userName(::geteuid());
    struct stat st
    {
    };
    // On failure just the user is filled in; portFailureText() recognises this by the empty group.
    if (::stat(QFile::encodeName(f.path).constData(), &st) != 0)
        return;
    f.owner = userName(st.st_uid);
    f.group = groupName(st.st_gid);
    f.mode = modeText(st.st_mode);
    // Group 20 with mode 0660 passes; mode 0640 or group 0 does not, and the message then names
    // the owner alone.
    f.groupMayOpen = st.st_gid != 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
    f.listedInGroup = listedIn(st.st_gid, ::geteuid());
    f.groupInSession = inSession(st.st_gid);
}

// "/dev/ttyUSB1 (Com2)" when a port item opens it.
QString adapterWithPort(const QString& device)
{
    // The first matching item wins. A device without one comes back unchanged, which
    // unmappedAdapter() relies on to recognise it.
    for (int i = 0; i < 9; ++i)
        if (portDevicePath(i) == device)
            return QStringLiteral("%1 (%2)").arg(device, portName(i));
    return device;
}

// The first adapter that no port item opens: it can be given to one.
QString unmappedAdapter(const QStringList& adapters)
{
    for (const QString& device : adapters)
        if (adapterWithPort(device) == device)
            return device;
    return QString();
}

// The port item that opens `path`, for the hint how to give it another device.
QString portOpening(const QString& path)
{
    for (int i = 0; i < 9; ++i)
        if (portDevicePath(i) == path)
            return portName(i);
    // A path that no item opens, such as one given directly, still needs an item name for the
    // hint.
    return QStringLiteral("Com1");
}

} // namespace

PortFailure diagnosePortFailure(const QString& path, int error)
{
    PortFailure f;
    f.path = path;
    f.error = error;
    // Tested before the error, because an empty path means that nothing was selected, whatever
    // errno holds.
    if (path.isEmpty()) {
        f.kind = PortFailureKind::NoPort;
        return f;
    }
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
        f.kind = PortFailureKind::NoDevice;
        f.adapters = serialAdapters();
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        f.kind = PortFailureKind::NoPermission;
        describePermissions(f);
        break;
    case EBUSY:
    // Shares its kind with EBUSY; the stored error lets portFailureText() tell a lock from
    // exclusive mode.
    case EWOULDBLOCK:
        f.kind = PortFailureKind::Taken;
        f.holders = programsHolding(path);
        break;
    case EISDIR:
    case ENOTTY: f.kind = PortFailureKind::NotTerminal; break;
    default: f.kind = PortFailureKind::Other; break;
    }
    return f;
}

PortFailure notTerminalFailure(const QString& path)
{
    PortFailure f;
    f.kind = PortFailureKind::NotTerminal;
    f.path = path;
    f.error = ENOTTY;
    return f;
}

QStringList serialAdapters(const QString& devDir)
{
    QDir dir(devDir);
    // QDir::System is needed to list device nodes, which are not regular files.
    QStringList names = dir.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                      QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    // ttyUSB2 before ttyUSB10, whatever the locale's collation does.
    const auto split = [](const QString& name) {
        // Splits off the trailing digits: "ttyUSB10" becomes ("ttyUSB", 10). Pairs compare by
        // prefix first, so ttyACM names precede ttyUSB ones, and then by number. A name without
        // digits counts as 0.
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        return std::make_pair(name.left(digits), name.mid(digits).toLongLong());
    };
    std::sort(names.begin(), names.end(),
              [&split](const QString& a, const QString& b) { return split(a) < split(b); });
    QStringList paths;
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

QStringList programsHolding(const QString& path)
{
    // The links under /proc name the real device, so a symbolic link to it must be resolved before
    // comparing. The result is empty when the path does not exist.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return {};
    QStringList holders;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // Process directories in /proc are named by number; the other entries are skipped.
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        // A directory the caller may not read lists as empty, so that process is passed over
        // without an error.
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) != target)
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            // The process may end between the two reads; it is then still reported, with "?" for
            // its name.
            QString name = comm.open(QIODevice::ReadOnly)
                               ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                               : QStringLiteral("?");
            holders << QStringLiteral("%1 (PID %2)").arg(name, pid);
            // One match is enough: a program with several descriptors on the device is listed
            // once.
            break;
        }
    }
    return holders;
}

QString portFailureText(const PortFailure& f)
{
    switch (f.kind) {
    case PortFailureKind::None: return QString();
    case PortFailureKind::NoPort: return PortFailureText::tr("Порт не выбран.");
    case PortFailureKind::NoDevice: {
        QString text =
            PortFailureText::tr("Устройства %1 нет. Подключён ли адаптер?\n").arg(f.path);
        if (f.adapters.isEmpty()) {
            text += PortFailureText::tr("Сейчас нет ни одного /dev/ttyUSB* и /dev/ttyACM*.");
        } else {
            QStringList shown;
            for (const QString& device : f.adapters)
                shown << adapterWithPort(device);
            text += PortFailureText::tr("Сейчас есть: %1.").arg(shown.join(QStringLiteral(", ")));
            const QString spare = unmappedAdapter(f.adapters);
            if (!spare.isEmpty()) {
                // If Com1 opens the absent /dev/ttyUSB0 and no item opens /dev/ttyUSB1, the hint
                // contains BGK_COM1=/dev/ttyUSB1. The upper case matters, as portDevicePath()
                // reads the variable under that spelling.
                const QString item = portOpening(f.path);
                text += PortFailureText::tr("\nОткрыть %1 как %2: BGK_%3=%1 BGK740L")
                            .arg(spare, item, item.toUpper());
            }
        }
        return text;
    }
    case PortFailureKind::NoPermission: {
        QString text = PortFailureText::tr("Нет доступа к %1 ").arg(f.path);
        if (f.group.isEmpty())
            return text + PortFailureText::tr("у пользователя %1.").arg(f.user);
        text +=
            PortFailureText::tr("(владелец %1, группа %2, %3).\n").arg(f.owner, f.group, f.mode);
        if (!f.groupMayOpen)
            return text + PortFailureText::tr("Открыть его может только %1.").arg(f.owner);
        // This case must precede the advice to join the group, or a user already added would be
        // told to do so again instead of logging in anew.
        if (f.listedInGroup && !f.groupInSession)
            return text + PortFailureText::tr("Пользователь %1 уже в группе %2, но сеанс начат до "
                                              "этого: войдите в систему заново.")
                              .arg(f.user, f.group);
        return text + PortFailureText::tr("Пользователь %1 не входит в группу %2. Добавьте его:\n"
                                          "sudo usermod -aG %2 $USER\n"
                                          "и войдите в систему заново.")
                          .arg(f.user, f.group);
    }
    case PortFailureKind::Taken: {
        QString text = f.error == EBUSY
                           ? PortFailureText::tr("%1 занят другой программой (монопольный режим).")
                           : PortFailureText::tr("%1 занят другой программой (блокировка).");
        // The path is filled in before the holders are appended, so a percent sign in a program's
        // name cannot be taken for a placeholder.
        text = text.arg(f.path);
        if (!f.holders.isEmpty())
            text +=
                PortFailureText::tr("\nЕго держит: %1.").arg(f.holders.join(QStringLiteral(", ")));
        return text + PortFailureText::tr("\nЗакройте её и подключитесь снова.");
    }
    case PortFailureKind::NotTerminal:
        return PortFailureText::tr("%1 не терминал: последовательным портом может быть только "
                                   "устройство tty.")
            .arg(f.path);
    case PortFailureKind::Other:
        // strerror() answers in the C library's locale, hence the local decoding.
        return QStringLiteral("%1: %2.").arg(f.path,
                                             QString::fromLocal8Bit(std::strerror(f.error)));
    }
    // Each kind returns above; this serves a value outside the enumeration.
    return QString();
}
