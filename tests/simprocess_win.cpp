// detector-sim under Wine: the Windows test starts the Linux program (Wine
// runs a Linux executable that CreateProcess names), gives it a link in the
// prefix's dosdevices folder, where Wine finds COM ports, and learns that it
// is ready from a file it makes. It is stopped through its control pipe, as
// Wine gives no handle of a Linux process.
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtDebug>

#include <windows.h>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

// The Linux path of a Windows path, from Wine's own conversion.
QString unixPath(const QString& windowsPath)
{
    using Convert = char* (*)(const wchar_t*);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        return QString();
    char* path = convert(QDir::toNativeSeparators(windowsPath).toStdWString().c_str());
    if (path == nullptr)
        return QString();
    const QString result = QString::fromUtf8(path);
    ::HeapFree(::GetProcessHeap(), 0, path);
    return result;
}

// A Windows path for a Linux one: Wine's drive Z: is the root.
QString windowsPath(const QString& unix) { return QStringLiteral("Z:") + unix; }

QString quoted(const QString& arg)
{
    if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'"'))
        return arg;
    QString q = arg;
    q.replace(u'"', QStringLiteral("\\\""));
    return u'"' + q + u'"';
}

} // namespace

bool SimProcess::start(const QStringList& args)
{
    stop();
    const QString sim = qEnvironmentVariable("BGK_SIM");
    const QString dosdevices = qEnvironmentVariable("BGK_WINE_DOSDEVICES");
    if (sim.isEmpty() || dosdevices.isEmpty() || !dir_.isValid()) {
        qWarning() << "SimProcess: BGK_SIM and BGK_WINE_DOSDEVICES name the Linux simulator and the"
                      " prefix's dosdevices folder";
        return false;
    }
    // A COM number of this test's own, among those of the tests running
    // beside it in the same prefix: 10 to 249 (250 and above are left to
    // the tests of the programs themselves).
    int com = 0;
    for (int n = 10 + int(::GetCurrentProcessId() % 200), tries = 0; tries < 240; ++tries, ++n) {
        const int candidate = 10 + (n - 10) % 240;
        QFile claim(QDir::temp().filePath(QStringLiteral("bgk-sim-com%1.claim").arg(candidate)));
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            claim_ = claim.fileName();
            com = candidate;
            break;
        }
    }
    if (com == 0) {
        qWarning() << "SimProcess: no free COM number";
        return false;
    }
    link_ = QStringLiteral("\\\\.\\COM%1").arg(com);
    const QString unixDir = unixPath(dir_.path());
    log_ = dir_.filePath(QStringLiteral("traffic.log"));
    const QString ready = dir_.filePath(QStringLiteral("ready"));
    QFile::remove(log_);
    QFile::remove(ready);
    QStringList all = args;
    all << QStringLiteral("--link") << dosdevices + QStringLiteral("/com%1").arg(com)
        << QStringLiteral("--log") << unixDir + QStringLiteral("/traffic.log")
        << QStringLiteral("--ready") << unixDir + QStringLiteral("/ready");
    const int named = args.indexOf(QStringLiteral("--control"));
    if (named >= 0 && named + 1 < args.size()) {
        control_ = windowsPath(args.at(named + 1));
    } else {
        control_ = dir_.filePath(QStringLiteral("control"));
        all << QStringLiteral("--control") << unixDir + QStringLiteral("/control");
    }

    QString command = quoted(sim);
    for (const QString& arg : all)
        command += u' ' + quoted(arg);
    std::wstring line = command.toStdWString();
    // Its output goes to a file of its own: a simulator that outlived the
    // test must not hold the test's output open (ctest waits for it).
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring outPath = QDir::toNativeSeparators(dir_.filePath(QStringLiteral("sim.out")))
                                     .toStdWString();
    const HANDLE out = ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION info{};
    const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &info) != 0;
    if (out != INVALID_HANDLE_VALUE)
        ::CloseHandle(out);
    if (!started) {
        qWarning() << "SimProcess: cannot run" << sim << ::GetLastError();
        return false;
    }
    if (info.hProcess != nullptr)
        ::CloseHandle(info.hProcess);
    if (info.hThread != nullptr)
        ::CloseHandle(info.hThread);
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(ready)) {
            running_ = true;
            return true;
        }
        QThread::msleep(10);
    }
    QFile said(dir_.filePath(QStringLiteral("sim.out")));
    said.open(QIODevice::ReadOnly);
    qWarning().noquote() << "SimProcess: detector-sim did not get ready:" << said.readAll();
    return false;
}

QString SimProcess::linkPath() const { return link_; }

void SimProcess::stop()
{
    if (!running_)
        return;
    running_ = false;
    // It has ended once its log says so. The command is given again now
    // and then, in case the pipe did not take it.
    const QDeadlineTimer deadline(kStopTimeoutMs);
    bool ended = false;
    while (!ended && !deadline.hasExpired()) {
        QFile fifo(control_);
        if (fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            fifo.write("quit\n");
            fifo.close();
        }
        for (int i = 0; i < 50 && !ended; ++i) {
            ended = log().contains(QStringLiteral("stopped"));
            if (!ended)
                QThread::msleep(10);
        }
    }
    if (!ended) {
        QFile out(dir_.filePath(QStringLiteral("sim.out")));
        out.open(QIODevice::ReadOnly);
        qWarning().noquote() << "SimProcess: detector-sim did not end:" << out.readAll()
                             << log().right(2000);
    }
    if (!claim_.isEmpty())
        QFile::remove(claim_);
    claim_.clear();
}
