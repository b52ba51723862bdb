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
};

void TestStartup::hiddenWindowsFollowTheFirstPaint()
{
    createWindowsShowingTheFirst();
    QVERIFY(Form1 != nullptr);
    QVERIFY(Form1->isVisible());
    QVERIFY(!everyWindowExists());

    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QTRY_VERIFY(everyWindowExists());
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
    createWindowsShowingTheFirst();
    QVERIFY(!everyWindowExists());
    auto* edit = Form1->findChild<QLineEdit*>(QStringLiteral("EditMBA"));
    QVERIFY(edit != nullptr);
    KeyWitness witness;
    edit->installEventFilter(&witness);

    QTest::keyClick(edit, Qt::Key_5);
    QVERIFY(witness.sawKey);
    QVERIFY(witness.windowsExisted);
    edit->removeEventFilter(&witness);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
