// The far ends of lines over the network, for tests: Debian's ser2net in
// front of a simulator's pseudo-terminal (raw TCP and RFC 2217, its settings
// file written here), pymodbus's Modbus TCP server, and a proxy that does to
// the replies what networks do. All on 127.0.0.1; every wait bounded.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

// A TCP port on 127.0.0.1 that nothing listens on now.
int freeTcpPort();
// Whether something accepts a connection on 127.0.0.1:port within timeoutMs.
bool waitAccepting(int port, int timeoutMs);

class Ser2net
{
public:
    ~Ser2net() { stop(); }
    // Serves `device` (a pseudo-terminal) as raw TCP on rawPort() and as
    // RFC 2217 on rfc2217Port(), one master at a time on each.
    bool start(const QString& device);
    void stop();
    int rawPort() const { return raw_; }
    int rfc2217Port() const { return rfc2217_; }
    QString raw() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(raw_); }
    QString rfc2217() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfc2217_); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int raw_ = 0, rfc2217_ = 0;
};

class PyModbusServer
{
public:
    ~PyModbusServer() { stop(); }
    // Model 740 detectors at these unit ids.
    bool start(const QList<int>& units);
    void stop();
    QString address() const { return QStringLiteral("mbtcp://127.0.0.1:%1").arg(port_); }

private:
    QProcess process_;
    int port_ = 0;
};

// An RFC 2217 server that will not do what it is asked: it refuses the COM
// port option, or it agrees and answers each setting with a value of its own
// (9600 baud, 8 data bits, no parity, 1 stop bit). No line behind it.
class StubbornRfc2217
{
public:
    ~StubbornRfc2217() { stop(); }
    bool start(bool refuse);
    void stop();
    QString address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port_); }

private:
    int listen_ = -1;
    int port_ = 0;
    bool refuse_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Passes bytes between the tool and an upstream server; what comes back is
// cut into replies by 20 ms of quiet, and the next reply meets the fault set.
class FaultProxy
{
public:
    enum class Fault {
        None,
        Split,  // the reply byte by byte, a few ms apart
        Merge,  // the reply held back and sent with the next one, in one piece
        Delay,  // the reply sent 1.5 s late, past the tool's wait
        Drop,   // half the reply, then the connection closed
        Reset,  // no reply: the connection reset
    };
    ~FaultProxy() { stop(); }
    bool start(int upstreamPort);
    void stop();
    QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
    void setFault(Fault f) { fault_ = f; }
    // The fault for the reply to the next write (function 06) only; with
    // thenRefuse, no connection is taken after it.
    void setFaultOnWrite(Fault f, bool thenRefuse)
    {
        onWrite_ = f;
        thenRefuse_ = thenRefuse;
    }
    // How many connections the tool has made to the proxy.
    int connections() const { return connections_; }

private:
    void run();
    int listen_ = -1;
    int port_ = 0;
    int upstreamPort_ = 0;
    std::atomic<Fault> fault_{Fault::None};
    std::atomic<Fault> onWrite_{Fault::None};
    std::atomic<bool> thenRefuse_{false};
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
