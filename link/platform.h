// The few facts about the system and the user that the tools ask for
// outside the serial port: one declaration here, one implementation per
// system (platform_posix.cpp, platform_win.cpp), chosen by the build.
#pragma once

#include <cstdio>

#include <QByteArray>
#include <QString>

namespace platform {

// The name the user logged in with.
QString loginName();
// The user's full name as the system keeps it (the account's display name),
// the login name when it keeps none: who signs a protocol by default.
QString fullName();
// A key that sets this user apart from other users of the machine, for
// names of files in shared places (the uid; the user's name on Windows).
QString userKey();
// Whether a process with this id is running (true when that cannot be told).
bool processRunning(qint64 pid);
// Whether the standard error stream is a terminal or console a person reads.
bool stderrIsTerminal();
// The locale the C library takes its messages in (LC_ALL, LC_MESSAGES or
// LANG, as set when the application started: "ru_RU.UTF-8", "C"); empty
// where the system has no such setting and its user's interface language
// decides (Windows).
QString messagesLocale();

// Text for the standard streams: the locale's encoding on POSIX; UTF-8 on
// Windows, where prepareConsole() switches a console to it.
QByteArray consoleText(const QString& text);
// Writes `text` to a standard stream in consoleText()'s encoding, at once.
void print(std::FILE* stream, const QString& text);
// Writes `text` to a stream at once: to a Windows console as UTF-16, through
// the console's own function, so that every code page shows it; to a file,
// a pipe or a POSIX terminal in consoleText()'s encoding. False, with errno
// set, when it could not be written.
bool write(std::FILE* stream, const QString& text);
// The progress line on a terminal or console: `text` over the current line,
// the rest of the line cleared (nothing but the clearing for an empty text).
// POSIX: "\r", the text, "ESC[K"; Windows: the console's own cursor
// functions, which every console has, the classic one included. Nothing
// at all when the stream is no console.
void rewriteLine(std::FILE* stream, const QString& text);
// The name under which this program opens a file of the machine it runs on,
// given by its POSIX path: the path itself on POSIX; under Wine the DOS name
// Wine gives it (a bare "/usr/..." would be looked for on the current drive,
// C: when started from the Start menu); empty on Windows itself.
QString hostFilePath(const QString& posixPath);
// Settles, first thing in main(), what the libraries do on every thread of
// the program. Windows: Qt's regular expressions run without PCRE2's JIT
// compiler, whose per-thread stack lives in a thread_local that MinGW's
// emulated thread-local storage frees before its destructor runs: a thread
// that had matched a pattern (the address search's worker opening its port)
// crashed as it ended, and the crash report kept the process alive.
void prepareThreads();
// Makes a console show what consoleText() writes (Windows: code page UTF-8
// while the program runs); with attachParent, a program without a console of
// its own (the windows) writes into the console it was started from, when
// its output is not redirected.
void prepareConsole(bool attachParent);
// Marks one of the tool's programs as running, for as long as it runs, so
// that the installer and the uninstaller do not replace or remove files in
// use (Windows: the named mutex "BGK740L-running"; nothing elsewhere).
void markRunning();

} // namespace platform
