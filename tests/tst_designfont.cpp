// The windows were laid out for Tahoma at fixed pixel heights. Windows has
// Tahoma as a font of its own: the windows must be drawn in it there, not
// in whatever the system puts in place of a family it lacks, nor in a copy
// loaded from a file.
#include "formwindow.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontDatabase>
#include <QtTest>

class TestDesignFont : public QObject
{
    Q_OBJECT

private slots:
    void windowsAreDrawnInTahoma_data()
    {
        QTest::addColumn<int>("pixelHeight");
        QTest::newRow("the windows' 11 px") << 11;
        QTest::newRow("the serial number's 13 px") << 13;
    }
    void windowsAreDrawnInTahoma()
    {
        QFETCH(int, pixelHeight);
        const QFont font = designFont(pixelHeight);
        QCOMPARE(designFontFamily(), QStringLiteral("Tahoma"));
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Tahoma"));
        QCOMPARE(QFontInfo(font).pixelSize(), pixelHeight);
        // Windows' own, not a file of Wine's that a Wine prefix happens to
        // show on its Z: drive.
        QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty());
    }
    // Where Windows' own Tahoma is missing, the windows take Wine's copy,
    // found whatever drive the program was started from: from the Start
    // menu the current drive is C:, where "/usr/share/…" names nothing.
    void winesTahomaIsFoundFromAnyDrive()
    {
        const QString posix = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral("C:/")));
        const bool bareFound = QFile::exists(posix);
        const QString host = platform::hostFilePath(posix);
        const bool hostFound = QFile::exists(host);
        QDir::setCurrent(before);
        QVERIFY(!bareFound);
        QVERIFY2(hostFound, qPrintable(host));
    }
};

QTEST_MAIN(TestDesignFont)
#include "tst_designfont.moc"
