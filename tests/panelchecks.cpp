#include "panelchecks.h"

#include "connect.h"
#include "exchange.h"
#include "func.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>

void PanelChecks::connect(SimProcess& sim, const QStringList& args, const QString& address)
{
    QVERIFY(fixture_.connectTo(sim, args, address));
    QVERIFY2(fixture_.messages.isEmpty(), qPrintable(fixture_.messages.join(u'\n')));
    QVERIFY(panel->isVisible());
    QVERIFY(!Form1->isEnabled());
}

void PanelChecks::checkOpeningAnotherWindow()
{
    QFETCH(QString, buttonName);
    QFETCH(QWidget*, window);
    QFETCH(bool, panelEnabledWhenShown);
    QFETCH(QStringList, sent);
    SimProcess sim;
    connect(sim, simArgs);

    struct ShowWatch : QObject
    {
        QWidget* panel = nullptr;
        int shows = 0;
        bool panelEnabled = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show) {
                ++shows;
                panelEnabled = panel->isEnabled();
            }
            return false;
        }
    } watch;
    watch.panel = panel;
    window->installEventFilter(&watch);
    QTest::mouseClick(PanelFixture::control<QPushButton>(panel, buttonName.toLatin1().constData()),
                      Qt::LeftButton);
    window->removeEventFilter(&watch);

    QCOMPARE(sim.requests(), showAt1 + sent);
    QCOMPARE(watch.shows, 1);
    QCOMPARE(watch.panelEnabled, panelEnabledWhenShown);
    QVERIFY(window->isVisible());
    QVERIFY(!panel->isEnabled());
    QVERIFY(panel->isVisible());
    QVERIFY(!Form1->isEnabled());
    // A disabled panel cannot be closed: it waits for the window it opened.
    QVERIFY(!panel->close());
    QVERIFY(portIsOpen());
}

void PanelChecks::checkClosingGivesControlBack()
{
    SimProcess sim;
    connect(sim, simArgs);
    QVERIFY(portIsOpen());

    // Asked while an exchange holds the line, the close waits for it: the
    // port stays open under the exchange.
    {
        BusyScope line;
        QVERIFY(!panel->close());
        QCoreApplication::processEvents();
        QVERIFY(panel->isVisible());
        QVERIFY(portIsOpen());
    }
    QTRY_VERIFY(!panel->isVisible());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
    QCOMPARE(sim.requests(), showAt1); // nothing sent on closing
    QVERIFY(fixture_.messages.isEmpty());
}
