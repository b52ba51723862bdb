// The windows were laid out for Tahoma at fixed pixel heights. Windows has
// Tahoma as a font of its own: the windows must be drawn in it there, not
// in whatever the system puts in place of a family it lacks, nor in a copy
// loaded from a file.
#include "formwindow.h"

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
};

QTEST_MAIN(TestDesignFont)
#include "tst_designfont.moc"
