// Where a line over the network is: tcp://HOST:PORT (a serial device server
// in raw TCP mode), rfc2217://HOST:PORT (the same, its line settings set
// through RFC 2217), mbtcp://HOST:PORT (a Modbus TCP gateway). HOST is a
// name, an IPv4 address or an IPv6 address in brackets.
#pragma once

#include <optional>

#include <QString>

enum class NetScheme { RawTcp, Rfc2217, ModbusTcp };

struct NetAddress
{
    NetScheme scheme = NetScheme::RawTcp;
    QString host;      // without brackets
    quint16 port = 0;  // 1..65535
    QString text() const; // as the user writes it, canonical
};

// Whether `text` is meant as a network address (it has a scheme), right or
// wrong; a device path or "Com4" is not.
bool looksLikeNetAddress(const QString& text);
// The address, or nothing with the reason in `error`.
std::optional<NetAddress> parseNetAddress(const QString& text, QString* error = nullptr);
// The forms accepted, for messages.
QString netAddressForms();
