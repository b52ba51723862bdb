// Runs detector-sim for a test: the detectors the arguments describe on a
// fresh pseudo-terminal, reachable through a symlink in a temporary folder,
// with its traffic log in the same folder. Under Wine (simprocess_win.cpp)
// the Linux simulator is started the same way, its line mapped to a COM
// port of the Wine prefix.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimProcess
{
public:
    SimProcess() = default;
    ~SimProcess(); // stops it
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts detector-sim with these arguments plus a --link to a fresh temp
    // path; waits until it reports ready. Returns false on failure.
    bool start(const QStringList& args);
    QString linkPath() const;     // the tool's end of the line: a symlink, or \\.\COMn under Wine
    // With --gateway: its address, "mbtcp://127.0.0.1:PORT".
    QString gateway() const { return gateway_; }
    void stop();                  // SIGTERM, wait
    QString log() const;          // contents of its --log file (start adds --log to a temp file)
    QStringList requests() const; // the requests in the log, in order, as "01 03 00 00 00 01 84 0A"
    // Sends one command through its control pipe (start adds --control to a
    // temp path unless the arguments name one) and waits until the
    // simulator has taken it. False when it did not.
    bool control(const QString& command);

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString link_;
    QString log_;
    QString control_;
    QString gateway_;
    QString claim_;        // under Wine: the COM number this simulator holds
    bool running_ = false; // under Wine: started and not yet stopped
};
