/*
 * Answers about the user, processes and consoles come from Win32 calls, with environment or login
 * names as fallbacks. Output splits in two: consoleOf() finds whether a stream leads to a console,
 * which gets UTF-16 through writeConsole(), while other streams get UTF-8 bytes through stdio.
 * prepareConsole() saves the previous code page in a variable that restoreCodePage() reads at
 * exit.
 */
#include "platform.h"

#include <windows.h>
#define SECURITY_WIN32
#include <security.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <io.h>

namespace platform {

QString loginName()
{
    wchar_t name[257];
    DWORD size = 257;
    // The size returned counts the closing null, hence the minus one: "ivan" reports 5 and 4
    // characters are taken.
    if (::GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return QString::fromLocal8Bit(qgetenv("USERNAME"));
}

QString fullName()
{
    wchar_t name[512];
    ULONG size = 512;
    // Unlike GetUserNameW, this call leaves the closing null out of the size on success, so
    // nothing is subtracted.
    if (::GetUserNameExW(NameDisplay, name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size));
    return loginName();
}

QString userKey() { return loginName(); }

bool processRunning(qint64 pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    // Access denied still proves that the process exists; other errors count as not running.
    if (process == nullptr)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle is signalled once the process has ended, so a wait of zero that times out
    // means it still runs.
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

// The console a stream writes to; nothing for a file or a pipe.
HANDLE consoleOf(std::FILE* stream)
{
    const int fd = ::_fileno(stream);
    // A stream tied to no file, as in a windowed program, has a negative descriptor.
    if (fd < 0)
        return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

bool writeConsole(HANDLE console, const QString& text)
{
    const std::wstring wide = text.toStdWString();
    std::size_t at = 0;
    while (at < wide.size()) {
        DWORD written = 0;
        // Long text goes out in pieces: 20000 units are offered as 8192, 8192 and 3616 when each
        // is written whole. A short write advances by what was taken, and zero written counts as
        // failure, or the loop would never end.
        const DWORD chunk = DWORD(std::min<std::size_t>(wide.size() - at, 8192));
        if (!::WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0) {
            // Console calls do not set errno, which write() promises to its callers.
            errno = EIO;
            return false;
        }
        at += written;
    }
    return true;
}

} // namespace

bool write(std::FILE* stream, const QString& text)
{
    if (const HANDLE console = consoleOf(stream)) {
        // What the C library holds goes first, in its order.
        std::fflush(stream);
        return writeConsole(console, text);
    }
    const QByteArray bytes = consoleText(text);
    errno = 0;
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

void rewriteLine(std::FILE* stream, const QString& text)
{
    const HANDLE console = consoleOf(stream);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == nullptr || !::GetConsoleScreenBufferInfo(console, &info))
        return;
    // Buffered text must reach the console before the cursor moves, or it would land over the new
    // line.
    std::fflush(stream);
    ::SetConsoleCursorPosition(console, COORD{0, info.dwCursorPosition.Y});
    if (!text.isEmpty())
        writeConsole(console, text);
    // Writing moved the cursor and may have wrapped or scrolled, so the position is asked again.
    if (!::GetConsoleScreenBufferInfo(console, &info))
        return;
    DWORD cleared = 0;
    // From column 30 in a buffer 120 wide, 90 cells are cleared. The fill calls leave the cursor
    // where the text ended.
    const DWORD rest = DWORD(info.dwSize.X - info.dwCursorPosition.X);
    ::FillConsoleOutputCharacterW(console, L' ', rest, info.dwCursorPosition, &cleared);
    ::FillConsoleOutputAttribute(console, info.wAttributes, rest, info.dwCursorPosition, &cleared);
}

namespace {

// Zero means that no code page was changed and none needs restoring.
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

QString hostFilePath(const QString& posixPath)
{
    // Wine's own export; Windows has none.
    using ToDos = LPWSTR(CDECL*)(LPCSTR);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto toDos =
        kernel ? reinterpret_cast<ToDos>(reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_dos_file_name")))
               : nullptr;
    if (toDos == nullptr)
        return QString();
    LPWSTR dos = toDos(posixPath.toUtf8().constData());
    if (dos == nullptr)
        return QString();
    // The text is copied before the buffer, which the caller owns, goes back to the process heap.
    QString path = QString::fromWCharArray(dos);
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return path;
}

void prepareThreads()
{
    // Read by Qt once, when the first pattern is compiled; set whatever the
    // environment said, so that no setting of the user's brings the fault back.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

void prepareConsole(bool attachParent)
{
    // One redirected stream is enough to prevent attaching, because the reopening below would
    // replace its destination.
    if (attachParent && !redirected(STD_OUTPUT_HANDLE) && !redirected(STD_ERROR_HANDLE) &&
        ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    const UINT now = ::GetConsoleOutputCP();
    // Zero means no console. A second call finds UTF-8 already set, so it neither overwrites the
    // saved page nor registers the restorer again.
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
