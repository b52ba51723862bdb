// Start-up of the program: the connection window is shown first and the
// hidden windows follow, before anything the user does can reach one.
#include "calcurr.h"
#include "calcurredit.h"
#include "calgas.h"
#include "calgas760l.h"
#include "connect.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "mbachange.h"
#include "startup.h"

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace {

bool everyWindowExists()
{
    return Form1 && Form2 && Form3 && Form4 && Form5 && Form6 && Form7 && Form10;
}

// Notes whether every window existed when a key reached the watched field.
class KeyWitness : public QObject
{
public:
    bool sawKey = false;
    bool windowsExisted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && !sawKey) {
            sawKey = true;
            windowsExisted = everyWindowExists();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { destroyWindows(); }

    void hiddenWindowsFollowTheFirstPaint();
    void inputBeforeThemFindsEveryWindow();
    void iconIsTheLaunchersDrawing();
};

void TestStartup::hiddenWindowsFollowTheFirstPaint()
{
    // The program opens its journal in this step, just before the windows.
    int before = 0;
    bool windowsThen = true;
    createWindowsShowingTheFirst([&] {
        ++before;
        windowsThen = Form2 != nullptr;
    });
    QVERIFY(Form1 != nullptr);
    QVERIFY(Form1->isVisible());
    QVERIFY(!everyWindowExists());
    QCOMPARE(before, 0);

    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QTRY_VERIFY(everyWindowExists());
    QCOMPARE(before, 1);
    QVERIFY(!windowsThen);
    for (QWidget* window : std::initializer_list<QWidget*>{Form2, Form3, Form4, Form5, Form6,
                                                           Form7, Form10})
        QVERIFY(!window->isVisible());
    // Each window gives control back to the one that opens it.
    QCOMPARE(Form2->opener(), Form1);
    QCOMPARE(Form7->opener(), Form1);
    QCOMPARE(Form3->opener(), Form2);
    QCOMPARE(Form6->opener(), Form2);
    QCOMPARE(Form10->opener(), Form7);
}

void TestStartup::inputBeforeThemFindsEveryWindow()
{
    int before = 0;
    createWindowsShowingTheFirst([&] { ++before; });
    QVERIFY(!everyWindowExists());
    auto* edit = Form1->findChild<QLineEdit*>(QStringLiteral("EditMBA"));
    QVERIFY(edit != nullptr);
    KeyWitness witness;
    edit->installEventFilter(&witness);

    QTest::keyClick(edit, Qt::Key_5);
    QVERIFY(witness.sawKey);
    QVERIFY(witness.windowsExisted);
    QCOMPARE(before, 1);
    edit->removeEventFilter(&witness);
}

// The windows show the icon of the launcher, rendered from its one drawing
// at the sizes of a title bar and a task bar.
void TestStartup::iconIsTheLaunchersDrawing()
{
    const QIcon icon = toolIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    const QImage image = icon.pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255;
    // The housing fills most of the square, the corners stay transparent.
    QVERIFY2(opaque > 48 * 48 / 2, qPrintable(QString::number(opaque)));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
