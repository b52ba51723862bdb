#include "platform.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

QString loginName()
{
    wchar_t name[257];
    DWORD size = 257;
    if (::GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return QString::fromLocal8Bit(qgetenv("USERNAME"));
}

QString userKey() { return loginName(); }

bool processRunning(qint64 pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (process == nullptr)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

bool stderrIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

QString messagesLocale() { return QString(); }

QByteArray consoleText(const QString& text) { return text.toUtf8(); }

namespace {

UINT consoleCodePage = 0;

void restoreCodePage()
{
    if (consoleCodePage != 0)
        ::SetConsoleOutputCP(consoleCodePage);
}

bool redirected(DWORD stream)
{
    const HANDLE h = ::GetStdHandle(stream);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

} // namespace

void prepareThreads()
{
    // Read by Qt once, when the first pattern is compiled; set whatever the
    // environment said, so that no setting of the user's brings the fault back.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

void prepareConsole(bool attachParent)
{
    if (attachParent && !redirected(STD_OUTPUT_HANDLE) && !redirected(STD_ERROR_HANDLE) &&
        ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    const UINT now = ::GetConsoleOutputCP();
    if (now != 0 && now != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        consoleCodePage = now;
        std::atexit(restoreCodePage);
    }
}

void markRunning()
{
    // Held until the program ends, whatever way it ends: the system closes
    // the handle then.
    static const HANDLE running = ::CreateMutexW(nullptr, FALSE, L"BGK740L-running");
    (void)running;
}

} // namespace platform
