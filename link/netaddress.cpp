/*
 * Reads a network address typed by the user into scheme, host and port, and writes one back in
 * canonical form. Parsing goes from left to right: scheme, then what must not be there, then host
 * and port by one of two routes, bracketed or plain, which meet again at the port check. The first
 * fault ends it with a message that also lists the accepted forms. Nothing is looked up or
 * connected here; only the spelling is judged.
 */
#include "netaddress.h"

#include <QStringList>

namespace {

struct SchemeName
{
    NetScheme scheme;
    const char* name;
};
// Both directions use this table, parsing and text(). The names must be lower case, because the
// parser lowers the typed scheme before comparing.
constexpr SchemeName kSchemes[] = {
    {NetScheme::RawTcp, "tcp"}, {NetScheme::Rfc2217, "rfc2217"}, {NetScheme::ModbusTcp, "mbtcp"}};

bool hostCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'.' || c == u'_';
}

} // namespace

QString netAddressForms()
{
    return QStringLiteral("tcp://HOST:PORT, rfc2217://HOST:PORT or mbtcp://HOST:PORT "
                          "(HOST a name, an IPv4 address or [an IPv6 address], PORT 1..65535)");
}

QString NetAddress::text() const
{
    QString name;
    for (const SchemeName& s : kSchemes)
        if (s.scheme == scheme)
            name = QString::fromLatin1(s.name);
    // A colon in the host marks an IPv6 address, stored without its brackets; without them the
    // port could not be told from the last group.
    const QString h = host.contains(u':') ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1://%2:%3").arg(name, h).arg(port);
}

bool looksLikeNetAddress(const QString& text) { return text.trimmed().contains(QStringLiteral("://")); }

std::optional<NetAddress> parseNetAddress(const QString& text, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<NetAddress> {
        // The three texts go in with one arg() call, so a "%2" typed by the user is not taken for
        // a placeholder.
        if (error != nullptr)
            *error = QStringLiteral("%1: %2; expected %3").arg(text, why, netAddressForms());
        return std::nullopt;
    };
    const QString t = text.trimmed();
    const int sep = t.indexOf(QStringLiteral("://"));
    // Covers both a missing "://" (-1) and one with nothing before it (0).
    if (sep <= 0)
        return fail(QStringLiteral("no scheme"));
    NetAddress a;
    const QString scheme = t.left(sep).toLower();
    bool known = false;
    for (const SchemeName& s : kSchemes)
        if (scheme == QLatin1String(s.name)) {
            a.scheme = s.scheme;
            known = true;
        }
    if (!known)
        return fail(QStringLiteral("unknown scheme '%1'").arg(t.left(sep)));
    QString rest = t.mid(sep + 3);
    if (rest.endsWith(u'/'))
        rest.chop(1);
    if (rest.contains(u'/') || rest.contains(u'@') || rest.contains(u'?'))
        return fail(QStringLiteral("a path, a user or a query has no place here"));
    QString portText;
    if (rest.startsWith(u'[')) {
        const int close = rest.indexOf(u']');
        if (close < 0)
            return fail(QStringLiteral("'[' without ']'"));
        // For "[::1]:502" the bracket closes at 4, so three characters from 1 give "::1", and
        // ":502" is left for the port.
        a.host = rest.mid(1, close - 1);
        if (a.host.isEmpty() || !a.host.contains(u':'))
            return fail(QStringLiteral("brackets hold an IPv6 address"));
        for (const QChar c : a.host)
            if (!(c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f') || c == u':' ||
                  c == u'.'))
                return fail(QStringLiteral("'%1' is not an IPv6 address").arg(a.host));
        const QString after = rest.mid(close + 1);
        if (!after.startsWith(u':'))
            return fail(QStringLiteral("no port"));
        portText = after.mid(1);
    } else {
        // The last colon splits, so an unbracketed "::1:502" leaves "::1" as host, and the colon
        // in it brings the message about brackets.
        const int colon = rest.lastIndexOf(u':');
        if (colon < 0)
            return fail(QStringLiteral("no port"));
        a.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (a.host.contains(u':'))
            return fail(QStringLiteral("an IPv6 address goes in brackets"));
        if (a.host.isEmpty())
            return fail(QStringLiteral("no host"));
        for (const QChar c : a.host)
            if (!hostCharacter(c))
                return fail(QStringLiteral("'%1' is not a host name").arg(a.host));
        if (a.host.startsWith(u'.') || a.host.startsWith(u'-') || a.host.contains(QStringLiteral("..")))
            return fail(QStringLiteral("'%1' is not a host name").arg(a.host));
    }
    // At most five digits, so toInt() cannot overflow; 99999 still converts and is then refused by
    // the range. Signs and blanks fail the digit test.
    bool digits = !portText.isEmpty() && portText.size() <= 5;
    for (const QChar c : portText)
        digits = digits && c >= u'0' && c <= u'9';
    const int port = digits ? portText.toInt() : 0;
    if (!digits || port < 1 || port > 65535)
        return fail(QStringLiteral("port '%1' is not 1..65535").arg(portText));
    a.port = static_cast<quint16>(port);
    return a;
}
