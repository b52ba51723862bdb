// A run of the bgk program for the survey benchmarks: its time in seconds;
// it must list three detectors of each line and end with status 0, or the
// benchmark ends here.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#ifndef BGK_PROGRAM
#error "BGK_PROGRAM must name the bgk program (see bench/CMakeLists.txt)"
#endif

inline double timeBgk(const QStringList& args, int lines, const QString& journal)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BGK_JOURNAL", journal);
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(BGK_PROGRAM), args);
    p.waitForFinished(-1);
    const double s = t.elapsed() / 1000.0;
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0 || out.count('\n') != 1 + 3 * lines) {
        std::fprintf(stderr, "bgk %s: status %d, %s%s\n", qPrintable(args.join(' ')), p.exitCode(),
                     p.readAllStandardError().constData(), out.constData());
        std::exit(1);
    }
    return s;
}
