// bgk's output on Windows: a console gets its text as UTF-16 through the
// console's own function, whatever code page it has, and the progress line
// is drawn with the console's cursor functions, without an escape sequence
// a classic console would show as "←[K"; a file gets UTF-8 and no progress.
#include "platform.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

class TestConsole : public QObject
{
    Q_OBJECT

    HANDLE screen_ = INVALID_HANDLE_VALUE;
    std::FILE* console_ = nullptr;

    // The characters of one row of the console's screen, as it shows them.
    QString row(SHORT y) const
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        ::GetConsoleScreenBufferInfo(screen_, &info);
        std::wstring text(std::size_t(info.dwSize.X), L' ');
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen_, text.data(), DWORD(text.size()), COORD{0, y}, &read);
        return QString::fromWCharArray(text.data(), int(read)).trimmed();
    }
    SHORT cursorRow() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        ::GetConsoleScreenBufferInfo(screen_, &info);
        return info.dwCursorPosition.Y;
    }

private slots:
    void initTestCase()
    {
        ::FreeConsole();
        QVERIFY(::AllocConsole());
        screen_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(screen_ != INVALID_HANDLE_VALUE);
        // A classic console's code page: what is written must not depend on it.
        ::SetConsoleOutputCP(866);
        console_ = ::_fdopen(::_open_osfhandle(reinterpret_cast<intptr_t>(screen_), _O_WRONLY), "w");
        QVERIFY(console_ != nullptr);
    }

    void consoleShowsTheTextWhateverItsCodePage()
    {
        const SHORT y = cursorRow();
        QVERIFY(platform::write(console_, QStringLiteral("Порог 1: 0,5 %vol подтверждено\n")));
        QCOMPARE(row(y), QStringLiteral("Порог 1: 0,5 %vol подтверждено"));
        QCOMPARE(cursorRow(), SHORT(y + 1));
    }

    void progressLineIsRedrawnInPlace()
    {
        const SHORT y = cursorRow();
        platform::rewriteLine(console_, QStringLiteral("Com4: адрес 17 из 247, найдено 2"));
        QCOMPARE(row(y), QStringLiteral("Com4: адрес 17 из 247, найдено 2"));
        platform::rewriteLine(console_, QStringLiteral("Com4: адрес 18"));
        QCOMPARE(row(y), QStringLiteral("Com4: адрес 18"));
        QCOMPARE(cursorRow(), y);
        // A row printed after it begins at the start of a cleared line.
        platform::rewriteLine(console_, QString());
        QCOMPARE(row(y), QString());
        QVERIFY(platform::write(console_, QStringLiteral("2  740  LV74060340\n")));
        QCOMPARE(row(y), QStringLiteral("2  740  LV74060340"));
    }

    void fileGetsUtf8AndNoProgress()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        std::FILE* file = ::_wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wb");
        QVERIFY(file != nullptr);
        platform::rewriteLine(file, QStringLiteral("Com4: адрес 17"));
        QVERIFY(platform::write(file, QStringLiteral("Порог 1\n")));
        std::fclose(file);
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), QStringLiteral("Порог 1\n").toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
