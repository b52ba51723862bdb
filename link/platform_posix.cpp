/*
 * Answers come from the password database, the process's locale and the descriptors. Both output
 * paths encode through consoleText() and flush before returning. Preparation and marking need
 * nothing here, so those functions are empty.
 */
#include "platform.h"

#include <cerrno>
#include <clocale>
#include <csignal>

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString loginName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

QString fullName()
{
    // The first field of the account's comment (GECOS): "Иванов Иван,,,".
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_gecos) {
        const QString name = QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return loginName();
}

QString userKey() { return QString::number(::getuid()); }

// Signal 0 delivers nothing and only tests the id. A refusal such as EPERM proves the process
// exists, so ESRCH alone means gone.
bool processRunning(qint64 pid) { return !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH); }

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

QString messagesLocale()
{
    // A null locale argument queries the setting without changing it.
    const char* name = std::setlocale(LC_MESSAGES, nullptr);
    return name ? QString::fromLatin1(name) : QString();
}

QByteArray consoleText(const QString& text) { return text.toLocal8Bit(); }

bool write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = consoleText(text);
    errno = 0;
    // For empty text the byte counts match as 0 == 0, so the flush alone decides the result.
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

void rewriteLine(std::FILE* stream, const QString& text)
{
    if (!::isatty(::fileno(stream)))
        return;
    std::fprintf(stream, "\r%s\x1b[K", consoleText(text).constData());
    std::fflush(stream);
}

QString hostFilePath(const QString& posixPath) { return posixPath; }

void prepareThreads() {}

void prepareConsole(bool) {}

void markRunning() {}

} // namespace platform
