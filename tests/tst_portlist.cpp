// The port list of the connection window: its items stay "Com1".."Com9",
// each item's tooltip names the device it opens and whether it is there,
// items whose device is there are bold, and all of it is renewed when the
// list opens.
#include "connect.h"
#include "portlist.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

class TestPortList : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    TForm1* form = nullptr;
    PortList* list = nullptr;

    QString device(int item) const { return dir.filePath(QStringLiteral("com%1").arg(item + 1)); }

    bool bold(int item) const { return list->itemData(item, Qt::FontRole).value<QFont>().bold(); }

    // The tooltip the open list shows over `item`.
    QString shownToolTip(int item)
    {
        QAbstractItemView* view = list->view();
        const QRect rect = view->visualRect(view->model()->index(item, 0));
        QHelpEvent help(QEvent::ToolTip, rect.center(),
                        view->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    void plugIn(int item)
    {
        QFile f(device(item));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        // Com1..Com3 point into a folder of the test; Com4..Com9 keep their
        // /dev/ttyUSB devices.
        for (int item = 0; item < 3; ++item)
            qputenv(qPrintable(QStringLiteral("BGK_COM%1").arg(item + 1)),
                    QFile::encodeName(device(item)));
        plugIn(0);
        form = new TForm1;
        list = form->findChild<PortList*>(QStringLiteral("ComboBoxPort"));
        QVERIFY(list != nullptr);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void cleanupTestCase()
    {
        delete form;
        for (int item = 0; item < 3; ++item)
            qunsetenv(qPrintable(QStringLiteral("BGK_COM%1").arg(item + 1)));
    }

    void itemsStay()
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        QCOMPARE(items, QStringList({"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8",
                                     "Com9"}));
        QCOMPARE(list->currentText(), QStringLiteral("Com4"));
    }

    // Shown with the window: Com1's device is there, Com2's is not.
    void markedWhenShown()
    {
        QVERIFY(bold(0));
        QVERIFY(!bold(1));
        QCOMPARE(list->itemData(1, Qt::ToolTipRole).toString(),
                 QStringLiteral("Com2: %1 — устройства сейчас нет").arg(device(1)));
    }

    // An adapter plugged in while the list is closed shows up when it opens;
    // one taken away is no longer bold.
    void renewedWhenOpened()
    {
        plugIn(1);
        QVERIFY(!bold(1));
        QVERIFY(QFile::remove(device(0)));
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        QVERIFY(bold(1));
        QVERIFY(!bold(0));
        QVERIFY(!bold(2));
        QCOMPARE(shownToolTip(1), QStringLiteral("Com2: %1 — устройство есть").arg(device(1)));
        QCOMPARE(shownToolTip(0),
                 QStringLiteral("Com1: %1 — устройства сейчас нет").arg(device(0)));
        QCOMPARE(shownToolTip(3),
                 QStringLiteral("Com4: /dev/ttyUSB3 — %1")
                     .arg(QFile::exists("/dev/ttyUSB3") ? QStringLiteral("устройство есть")
                                                        : QStringLiteral("устройства сейчас нет")));
        list->hidePopup();
        QVERIFY(QFile::remove(device(1)));
        plugIn(0);
    }

    // An item mapped to a line over the network says so; it is not connected
    // to for the list.
    void networkLineNamed()
    {
        qputenv("BGK_COM5", "mbtcp://127.0.0.1:502");
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        QVERIFY(!bold(4));
        QCOMPARE(shownToolTip(4), QStringLiteral("Com5: mbtcp://127.0.0.1:502 — линия по сети"));
        list->hidePopup();
        qunsetenv("BGK_COM5");
    }

    // The closed list's tooltip is that of the selected item, as it is now.
    void closedListTellsSelected()
    {
        list->setCurrentIndex(2);
        plugIn(2);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(list, &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Com3: %1 — устройство есть").arg(device(2)));
        QVERIFY(QFile::remove(device(2)));
        list->setCurrentIndex(3);
    }
};

QTEST_MAIN(TestPortList)
#include "tst_portlist.moc"
