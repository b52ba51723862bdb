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

QString userKey() { return QString::number(::getuid()); }

bool processRunning(qint64 pid) { return !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH); }

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

QString messagesLocale()
{
    const char* name = std::setlocale(LC_MESSAGES, nullptr);
    return name ? QString::fromLatin1(name) : QString();
}

QByteArray consoleText(const QString& text) { return text.toLocal8Bit(); }

void prepareThreads() {}

void prepareConsole(bool) {}

void markRunning() {}

} // namespace platform
