// The addresses of lines over the network, and the framings read from a TCP
// stream: RTU frames in pieces and run together, MBAP frames, telnet.
#include "func.h"
#include "netaddress.h"
#include "netframing.h"

#include <QtTest>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the literals below may carry
// blanks wherever they help the reader.
Bytes hex(const char* text)
{
    const QByteArray b = QByteArray::fromHex(text);
    return Bytes(b.begin(), b.end());
}

// Gives lowercase hex with one blank between bytes, and expected values must be spelled the same
// way. Comparing text makes a failed QCOMPARE print readable frames.
QByteArray hexOf(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())).toHex(' ');
}

} // namespace

// Qt Test runs the private slots as tests and pairs each with the slot of the same name ending in
// _data, calling the test once per row.
class TstNetFraming : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void rtuFromAStream_data();
    void rtuFromAStream();
    void mbapFrames();
    void telnet();
};

void TstNetFraming::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical"); // empty: refused
    QTest::addColumn<QString>("why");       // a part of the reason
    QTest::newRow("tcp ipv4") << "tcp://192.168.1.20:4001" << "tcp://192.168.1.20:4001" << "";
    QTest::newRow("rfc2217 name") << "rfc2217://ds-cabinet-3.plant:2217"
                                  << "rfc2217://ds-cabinet-3.plant:2217" << "";
    QTest::newRow("mbtcp ipv6") << "mbtcp://[fe80::1]:502" << "mbtcp://[fe80::1]:502" << "";
    QTest::newRow("scheme in capitals, trailing slash")
        << "MBTCP://gw:502/" << "mbtcp://gw:502" << "";
    // 65535 is the last port accepted; the rows for 0 and 65536 below sit just outside the range
    // on either side.
    QTest::newRow("highest port") << "tcp://h:65535" << "tcp://h:65535" << "";
    QTest::newRow("unknown scheme") << "udp://h:502" << "" << "unknown scheme 'udp'";
    QTest::newRow("port 0") << "tcp://h:0" << "" << "port '0' is not 1..65535";
    QTest::newRow("port too high") << "tcp://h:65536" << "" << "is not 1..65535";
    QTest::newRow("no port") << "tcp://h" << "" << "no port";
    QTest::newRow("empty port") << "tcp://h:" << "" << "is not 1..65535";
    QTest::newRow("no host") << "tcp://:502" << "" << "no host";
    // Without brackets the colons of the address can't be told from the one before the port.
    QTest::newRow("ipv6 without brackets") << "mbtcp://fe80::1:502" << "" << "in brackets";
    QTest::newRow("unclosed bracket") << "mbtcp://[fe80::1:502" << "" << "without ']'";
    QTest::newRow("ipv4 in brackets") << "tcp://[10.0.0.1]:502" << "" << "IPv6";
    QTest::newRow("path") << "tcp://h:502/x" << "" << "path";
    QTest::newRow("user") << "tcp://u@h:502" << "" << "user";
    QTest::newRow("blank in host") << "tcp://a b:502" << "" << "not a host name";
    QTest::newRow("no scheme") << "://h:502" << "" << "no scheme";
}

void TstNetFraming::addresses()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    QFETCH(QString, why);
    // Holds for the refused rows too, even "://h:502": this check only tells an address from other
    // text, and parseNetAddress judges whether it is valid.
    QVERIFY(looksLikeNetAddress(text));
    QString error;
    const std::optional<NetAddress> a = parseNetAddress(text, &error);
    if (canonical.isEmpty()) {
        QVERIFY(!a);
        QVERIFY2(error.contains(why), qPrintable(error));
        // A refusal has to name the accepted forms as well as its reason.
        QVERIFY2(error.contains(netAddressForms()), qPrintable(error));
        return;
    }
    QVERIFY2(a, qPrintable(error));
    QCOMPARE(a->text(), canonical);
}

void TstNetFraming::rtuFromAStream_data()
{
    // The request: read 1 register from register 4 of address 1; its reply
    // is 01 03 02 01 B8 B9 A6. Another address's late reply to the
    // identification: 02 03 02 02 65 3D 0F (7 bytes, address 2).
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QByteArray>("frame"); // empty: none yet
    const QByteArray read4 = "010300040001c5cb";
    QTest::newRow("whole") << read4 << QStringList{"010302 01b8b9a6"} << QByteArray("010302 01b8b9a6");
    QTest::newRow("byte by byte") << read4
                                  << QStringList{"01", "03", "02", "01", "b8", "b9", "a6"}
                                  << QByteArray("010302 01b8b9a6");
    // Five of the reply's seven bytes: the checksum is missing, so nothing may be handed out.
    QTest::newRow("not yet whole") << read4 << QStringList{"01030201b8"} << QByteArray();
    QTest::newRow("late reply of another address before it")
        << read4 << QStringList{"02030202653d0f", "010302 01b8b9a6"} << QByteArray("010302 01b8b9a6");
    // Both frames have a good checksum and fit the request (values 0x0165 and 0x01B8), so only
    // their order tells the late one from the right one.
    QTest::newRow("late reply of the same kind before it: the last is taken")
        << read4 << QStringList{"010302016579ff010302 01b8b9a6"} << QByteArray("010302 01b8b9a6");
    // The last byte is A7 where the right checksum ends in A6.
    QTest::newRow("noise and a broken checksum") << read4 << QStringList{"ff00010302 01b8b9a7"}
                                                 << QByteArray();
    QTest::newRow("exception reply") << read4 << QStringList{"018302 c0f1"} << QByteArray("018302c0f1");
    // The reply to this write repeats the request byte for byte; here it arrives in two halves of
    // four bytes.
    QTest::newRow("echo of a write") << QByteArray("010600080039c81a")
                                     << QStringList{"01060008", "0039c81a"}
                                     << QByteArray("010600080039c81a");
}

void TstNetFraming::rtuFromAStream()
{
    QFETCH(QByteArray, request);
    QFETCH(QStringList, pieces);
    QFETCH(QByteArray, frame);
    const Bytes req = hex(request.replace(' ', "").constData());
    RtuStreamReader reader;
    reader.setRequest(req.data());
    Bytes got;
    for (const QString& piece : pieces) {
        const Bytes b = hex(piece.toLatin1().replace(' ', "").constData());
        reader.feed(b.data(), b.size());
        // Asked after every piece, as a reader of a live stream would do. An empty result leaves
        // the earlier frame in place, so the last frame given is the one compared.
        const Bytes f = reader.takeFrame();
        if (!f.empty())
            got = f;
    }
    QCOMPARE(hexOf(got), hexOf(hex(frame.replace(' ', "").constData())));
    // An exception reply carries the function with its high bit set (0x83 for 0x03), so that row
    // skips this check.
    if (!got.empty() && got[1] == req[1])
        QVERIFY(replyFitsRequest(req.data(), got.data(), unsigned(got.size())));
}

void TstNetFraming::mbapFrames()
{
    const Bytes rtu = hex("0103000100069408");
    // The RTU checksum 94 08 is left out, and the length field counts the unit and the PDU: 8
    // bytes less 2 gives 00 06.
    QCOMPARE(hexOf(mbapRequest(0x1234, rtu.data(), rtu.size())),
             QByteArray("12 34 00 00 00 06 01 03 00 01 00 06"));

    // Two replies in one read, the second in two pieces.
    MbapReader reader;
    const Bytes first = hex("00070000000501030201 65"
                            "0008");
    reader.feed(first.data(), first.size());
    MbapFrame f;
    QVERIFY(reader.next(f));
    QCOMPARE(f.transaction, 7);
    QCOMPARE(f.unit, 1);
    // The checksum 79 FF is not in the MBAP frame; rtuFromMbap has to work it out.
    QCOMPARE(hexOf(rtuFromMbap(f)), QByteArray("01 03 02 01 65 79 ff"));
    // Only 00 08, the start of the next header, is left. The reader must keep these two bytes,
    // since the next piece goes on from the protocol id.
    QVERIFY(!reader.next(f));
    const Bytes rest = hex("0000000302830b");
    reader.feed(rest.data(), rest.size());
    QVERIFY(reader.next(f));
    QCOMPARE(f.transaction, 8);
    QCOMPARE(hexOf(f.pdu), QByteArray("83 0b"));
    QVERIFY(!reader.broken());

    // A protocol id that is not Modbus's: the stream has lost its frames.
    const Bytes bad = hex("00090001000501030201");
    // The length field says 5 but four bytes follow it, so the header alone has to be enough to
    // call the stream broken.
    reader.feed(bad.data(), bad.size());
    QVERIFY(!reader.next(f));
    QVERIFY(reader.broken());
    // A length no PDU has.
    MbapReader other;
    // The length says 65535 and one byte follows. The reader must give up here and not wait for
    // the rest.
    const Bytes huge = hex("000a0000ffff01");
    other.feed(huge.data(), huge.size());
    QVERIFY(!other.next(f));
    QVERIFY(other.broken());
}

void TstNetFraming::telnet()
{
    // Data with a doubled 0xFF, a negotiation and a subnegotiation in
    // between, in pieces that cut through each of them.
    TelnetDecoder d;
    Bytes data;
    // Ends on the first 0xFF of a doubled pair: the decoder must remember it until the next piece
    // shows whether it is data or starts a command.
    const Bytes a = hex("0103ff");
    const Bytes b = hex("ff02fffb03fffa2c6700");
    // FF F0 closes the subnegotiation left open by the piece before, and AA after it is plain data
    // again.
    const Bytes c = hex("fff0aa");
    d.feed(a.data(), a.size(), data);
    d.feed(b.data(), b.size(), data);
    d.feed(c.data(), c.size(), data);
    // All three calls add to the same buffer; the doubled 0xFF comes out once and no command byte
    // gets in.
    QCOMPARE(hexOf(data), QByteArray("01 03 ff 02 aa"));
    TelnetDecoder::Command cmd;
    QVERIFY(d.next(cmd));
    QCOMPARE(cmd.verb, telnet::WILL);
    QCOMPARE(cmd.option, 3);
    QVERIFY(d.next(cmd));
    QCOMPARE(cmd.verb, telnet::SB);
    QCOMPARE(cmd.option, telnet::COM_PORT_OPTION);
    // The payload holds neither the option byte 2C nor the closing FF F0.
    QCOMPARE(hexOf(cmd.payload), QByteArray("67 00"));
    QVERIFY(!d.next(cmd));

    const Bytes frame = hex("01ff02");
    // The sending side of the same rule: a 0xFF in a frame is doubled.
    QCOMPARE(hexOf(telnetEscape(frame.data(), frame.size())), QByteArray("01 ff ff 02"));
    // 19200 is 0x4B00, sent in the 4 bytes asked for, high byte first: 00 00 4B 00.
    QCOMPARE(hexOf(rfc2217::setting(rfc2217::SET_BAUDRATE, 19200, 4)),
             QByteArray("ff fa 2c 01 00 00 4b 00 ff f0"));
}

QTEST_GUILESS_MAIN(TstNetFraming)
#include "tst_netframing.moc"
