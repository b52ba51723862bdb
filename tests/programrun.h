// What a program that a test started gave, once it has ended: the tests
// that run bgk and BGK740L as a script would share this.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// What a program that a test starts keeps for its user (the journal, its
// spill files, caches) goes under `dir`, a folder of the test's own, never
// into the home of the user who runs the tests.
inline void keepOutOfHome(QProcessEnvironment& env, const QString& dir)
{
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
}

// The program's messages in `messages` (a locale such as "en_US.UTF-8"),
// whatever the test's locale, which still gives the numbers' format: for the
// tests that compare what a program says.
inline void pinMessages(QProcessEnvironment& env, const QString& messages)
{
    const QString all = env.value(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LANGUAGE"));
    if (!all.isEmpty())
        env.insert(QStringLiteral("LANG"), all);
    env.insert(QStringLiteral("LC_MESSAGES"), messages);
}

struct ProgramRun
{
    int status = -1; // -1: it did not end by itself within two minutes, or crashed
    QByteArray out;
    QString err;
};

inline ProgramRun finishedRun(QProcess& p)
{
    ProgramRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
