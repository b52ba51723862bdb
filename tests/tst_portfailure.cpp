// Why a port does not open, said in words beneath "Не удалось открыть порт":
// produced by Openport on paths and pseudo-terminals the test controls, one
// case per reason, the refusals of permission and of exclusive mode by an
// unprivileged process.
#include "func.h"
#include "portfailure.h"
#include "seams.h"
#include "serialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kBoxText = QStringLiteral("Не удалось открыть порт");
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A pseudo-terminal pair, both ends kept open by the test.
struct Pty
{
    int master = -1;
    int slave = -1;
    QString path;

    Pty()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

// Openport on port item 0 pointed at `path`: the box's message and reason
// as "message\nreason", or "opened".
QString openThroughCom1(const QString& path)
{
    qputenv("BGK_COM1", QFile::encodeName(path));
    QString shown;
    seams::hooks().errorBox = [&shown](const QString& text) { shown = text; };
    seams::hooks().errorBoxWithReason = [&shown](const QString& text, const QString& reason) {
        shown = text + u'\n' + reason;
    };
    PortSettings settings;
    settings.port = 0;
    const bool failed = Openport(settings);
    ClosePort();
    if (failed != !shown.isEmpty())
        return QStringLiteral("ExitProcedure and the box disagree: ") + shown;
    return failed ? shown : QStringLiteral("opened");
}

// Runs `body` in a child process without privileges and returns what it
// returned: run by root, the child becomes nobody with no supplementary
// groups; run by anyone else, it stays that user.
QString inUnprivilegedChild(const std::function<QString()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray out;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
            out = "could not drop privileges";
        else if (::geteuid() == 0 || ::getuid() == 0)
            out = "still privileged";
        else
            out = body().toUtf8();
        const ssize_t written = ::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(written == out.size() ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray in;
    char chunk[512];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        in.append(chunk, int(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return QString::fromUtf8(in);
}

QString userName()
{
    return ::geteuid() == 0 ? QStringLiteral("nobody") : QString::fromLocal8Bit(qgetenv("USER"));
}

} // namespace

class TestPortFailure : public QObject
{
    Q_OBJECT

private slots:
    void init() { seams::resetHooks(); }

    void cleanup()
    {
        ClosePort();
        qunsetenv("BGK_COM1");
        seams::resetHooks();
    }

    // Nothing at the path: the reason names it and lists the adapters there
    // are now.
    void missingDevice()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ttyUSB7"));
        const QString shown = openThroughCom1(path);
        QVERIFY2(shown.startsWith(kBoxText + QStringLiteral("\nУстройства ") + path +
                                  QStringLiteral(" нет. Подключён ли адаптер?\n")),
                 qPrintable(shown));
        QVERIFY(!portIsOpen());

        const QStringList present =
            QDir(QStringLiteral("/dev"))
                .entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System);
        if (present.isEmpty())
            QVERIFY2(
                shown.endsWith(QStringLiteral("Сейчас нет ни одного /dev/ttyUSB* и /dev/ttyACM*.")),
                qPrintable(shown));
        for (const QString& name : present)
            QVERIFY2(shown.contains(QStringLiteral("/dev/") + name), qPrintable(shown));
    }

    // Adapters in natural order, only USB serial and ACM devices.
    void adaptersPresent()
    {
        QTemporaryDir dir;
        for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSB0", "console"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QStringList expected{dir.filePath("ttyACM0"), dir.filePath("ttyUSB0"),
                                   dir.filePath("ttyUSB2"), dir.filePath("ttyUSB10")};
        QCOMPARE(serialAdapters(dir.path()), expected);
    }

    // What the no-device reason says about the adapters there are: which port
    // item opens each, and how to give one that no item opens to the port.
    void noDeviceAdvice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("adapters");
        QTest::addColumn<QString>("ending");
        QTest::newRow("none") << "/dev/ttyUSB3" << QStringList{}
                              << "\nСейчас нет ни одного /dev/ttyUSB* и /dev/ttyACM*.";
        QTest::newRow("another item's")
            << "/dev/ttyUSB3" << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}
            << "\nСейчас есть: /dev/ttyUSB0 (Com1), /dev/ttyUSB1 (Com2).";
        QTest::newRow("an ACM adapter")
            << "/dev/ttyUSB3" << QStringList{"/dev/ttyACM0", "/dev/ttyUSB1"}
            << "\nСейчас есть: /dev/ttyACM0, /dev/ttyUSB1 (Com2).\n"
               "Открыть /dev/ttyACM0 как Com4: BGK_COM4=/dev/ttyACM0 BGK740L";
    }

    void noDeviceAdvice()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, adapters);
        QFETCH(QString, ending);
        PortFailure f = diagnosePortFailure(path, ENOENT);
        QCOMPARE(f.kind, PortFailureKind::NoDevice);
        f.adapters = adapters;
        const QString text = portFailureText(f);
        QVERIFY2(text.startsWith(QStringLiteral("Устройства /dev/ttyUSB3 нет.")), qPrintable(text));
        QVERIFY2(text.endsWith(ending), qPrintable(text));
    }

    // A device the user may not open: the group that owns it and the command
    // that adds the user to it. Root gives the pseudo-terminal to the group
    // dialout and tries it as nobody; anyone else takes away the owner's own
    // access to their pseudo-terminal, leaving it to its group.
    void noPermission()
    {
        Pty pty;
        QVERIFY(!pty.path.isEmpty());
        QString group;
        if (::geteuid() == 0) {
            const ::group* gr = ::getgrnam("dialout");
            QVERIFY2(gr != nullptr, "the group dialout is part of every Debian system");
            QCOMPARE(::fchown(pty.slave, 0, gr->gr_gid), 0);
            QCOMPARE(::fchmod(pty.slave, 0660), 0);
            group = QStringLiteral("dialout");
        } else {
            QCOMPARE(::fchmod(pty.slave, 0060), 0);
            group = QFileInfo(pty.path).group();
            gid_t groups[256];
            const int n = ::getgroups(256, groups);
            struct stat st
            {
            };
            QCOMPARE(::fstat(pty.slave, &st), 0);
            if (std::find(groups, groups + n, st.st_gid) != groups + n || ::getegid() == st.st_gid)
                QSKIP("the user is in the pseudo-terminal's group");
        }

        const QString shown = inUnprivilegedChild([&] {
            // The refusal must come from the device's permissions.
            if (::access(QFile::encodeName(pty.path).constData(), R_OK | W_OK) == 0)
                return QStringLiteral("the child may open the device");
            return openThroughCom1(pty.path);
        });
        const QString expected =
            kBoxText +
            QStringLiteral("\nНет доступа к %1 (владелец %2, группа %3, %4).\n"
                           "Пользователь %5 не входит в группу %3. Добавьте его:\n"
                           "sudo usermod -aG %3 $USER\n"
                           "и войдите в систему заново.")
                .arg(pty.path, QFileInfo(pty.path).owner(), group,
                     ::geteuid() == 0 ? QStringLiteral("crw-rw----") : QStringLiteral("c---rw----"),
                     userName());
        QCOMPARE(shown, expected);
    }

    // The other permission cases, from what the system told about the device.
    void permissionAdvice_data()
    {
        QTest::addColumn<bool>("groupMayOpen");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("inSession");
        QTest::addColumn<QString>("advice");
        QTest::newRow("not in the group")
            << true << false << false
            << "Пользователь ivan не входит в группу dialout. Добавьте его:\n"
               "sudo usermod -aG dialout $USER\nи войдите в систему заново.";
        QTest::newRow("added, session older")
            << true << true << false
            << "Пользователь ivan уже в группе dialout, но сеанс начат до этого: "
               "войдите в систему заново.";
        QTest::newRow("owner only") << false << false << false << "Открыть его может только root.";
    }

    void permissionAdvice()
    {
        QFETCH(bool, groupMayOpen);
        QFETCH(bool, listed);
        QFETCH(bool, inSession);
        QFETCH(QString, advice);
        PortFailure f;
        f.kind = PortFailureKind::NoPermission;
        f.path = QStringLiteral("/dev/ttyUSB0");
        f.user = QStringLiteral("ivan");
        f.owner = QStringLiteral("root");
        f.group = QStringLiteral("dialout");
        f.mode = QStringLiteral("crw-rw----");
        f.groupMayOpen = groupMayOpen;
        f.listedInGroup = listed;
        f.groupInSession = inSession;
        QCOMPARE(portFailureText(f),
                 QStringLiteral("Нет доступа к /dev/ttyUSB0 (владелец root, группа dialout, "
                                "crw-rw----).\n") +
                     advice);
    }

    // Another program holds the lock every copy of the tool takes, or is a
    // copy of the tool: the reason says so and names the program. The tool
    // also puts the terminal in exclusive mode, which refuses everyone but
    // the superuser before the lock is even asked for.
    void takenByAnother_data()
    {
        QTest::addColumn<bool>("tool");
        QTest::addColumn<QString>("how");
        QTest::newRow("lock") << false << "блокировка";
        QTest::newRow("the tool") << true
                                  << (::geteuid() == 0 ? "блокировка" : "монопольный режим");
    }

    void takenByAnother()
    {
        QFETCH(bool, tool);
        QFETCH(QString, how);
        Pty pty;
        QVERIFY(!pty.path.isEmpty());
        SerialPort copy;
        int locked = -1;
        if (tool) {
            QVERIFY(copy.open(pty.path));
        } else {
            locked = ::open(QFile::encodeName(pty.path).constData(), O_RDWR | O_NOCTTY);
            QVERIFY(locked >= 0);
            QCOMPARE(::flock(locked, LOCK_EX | LOCK_NB), 0);
        }
        const QString shown = openThroughCom1(pty.path);
        if (locked >= 0)
            ::close(locked);
        QCOMPARE(shown,
                 kBoxText + QStringLiteral("\n%1 занят другой программой (%2).\n"
                                           "Его держит: %3 (PID %4).\n"
                                           "Закройте её и подключитесь снова.")
                                .arg(pty.path, how, QCoreApplication::applicationName().left(15))
                                .arg(::getpid()));
    }

    // A program that put the terminal in exclusive mode, without the lock:
    // only the superuser overrides that, so the child tries it unprivileged.
    void takenByExclusiveMode()
    {
        Pty pty;
        QVERIFY(!pty.path.isEmpty());
        if (::geteuid() == 0)
            QCOMPARE(::fchown(pty.slave, kNobody, kNogroup), 0);
        const auto attempt = [&] { return openThroughCom1(pty.path); };

        QCOMPARE(inUnprivilegedChild(attempt), QStringLiteral("opened"));
        QCOMPARE(::ioctl(pty.slave, TIOCEXCL), 0);
        const QString shown = inUnprivilegedChild(attempt);
        QVERIFY2(shown.startsWith(kBoxText + QStringLiteral("\n%1 занят другой программой "
                                                            "(монопольный режим).")
                                                 .arg(pty.path)),
                 qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("\nЗакройте её и подключитесь снова.")),
                 qPrintable(shown));
    }

    void notTerminal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << "file";
        QTest::newRow("folder") << "folder";
        QTest::newRow("/dev/null") << "/dev/null";
    }

    void notTerminal()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = kind;
        if (kind == QLatin1String("file")) {
            path = dir.filePath(QStringLiteral("com1"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("folder")) {
            path = dir.path();
        }
        QCOMPARE(openThroughCom1(path),
                 kBoxText + QStringLiteral("\n%1 не терминал: последовательным портом может "
                                           "быть только устройство tty.")
                                .arg(path));
        if (kind == QLatin1String("file"))
            QCOMPARE(QFileInfo(path).size(), 0);
    }

    // A terminal that nobody holds opens.
    void freeTerminalOpens()
    {
        Pty pty;
        QVERIFY(!pty.path.isEmpty());
        QCOMPARE(openThroughCom1(pty.path), QStringLiteral("opened"));
    }
};

QTEST_GUILESS_MAIN(TestPortFailure)
#include "tst_portfailure.moc"
