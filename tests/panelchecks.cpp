/*
 * Each check starts a simulated detector, connects through the connection window, types or clicks
 * in the panel, and compares the simulator's whole request list with the panel's opening requests
 * plus what the table row expects. The fixture supplies the rest of the evidence: the boxes shown
 * and the configuration waits. Those records accumulate until they are cleared, so a check needs a
 * fixture without messages, as the connecting step demands. The public members describing the
 * panel must be filled in beforehand, and most checks read their row with QFETCH, so they run only
 * inside a data-driven test function.
 */
#include "panelchecks.h"

#include "connect.h"
#include "exchange.h"
#include "func.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPair>
#include <QPushButton>
#include <QTest>

namespace {

// Splits at the first '=' and puts the locale's decimal separator into the value: "name=1,5" gives
// "name" and "1.5" where the separator is a dot. An entry without '=' would come back whole in
// both halves.
QPair<QString, QString> assignment(const QString& entry)
{
    const int at = entry.indexOf(u'=');
    return {entry.left(at), PanelFixture::decimal(entry.mid(at + 1))};
}

// The boxes shown, those of one kind ("question:") left out.
QStringList boxesBut(const QString& kind, const QStringList& messages)
{
    QStringList kept;
    for (const QString& m : messages)
        if (!m.startsWith(kind))
            kept << m;
    return kept;
}

} // namespace

// Never null: the fixture's lookup ends the program when the panel has no such line edit, so
// callers use the result unchecked.
QLineEdit* PanelChecks::field(const QString& name) const
{
    return PanelFixture::control<QLineEdit>(panel, name.toLatin1().constData());
}

// Used both after a refused value and after a declined question: in either case the user must
// still be able to correct the texts and press the button again.
void PanelChecks::checkEditsWait(const QStringList& edits) const
{
    for (const QString& edit : edits) {
        const auto [name, text] = assignment(edit);
        QCOMPARE(field(name)->text(), text);
        QVERIFY(PanelFixture::isYellow(field(name)));
        QVERIFY(changeFlag(name));
    }
    QVERIFY(PanelFixture::control<QPushButton>(panel, "ButtonRec")->isEnabled());
}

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

    // Whether the panel was enabled at the moment the window appeared cannot be read after the
    // click, so this filter samples it on the Show event. It returns false to let each event
    // through unchanged.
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
    // From here on a show no longer counts, so the count covers the click alone.
    window->removeEventFilter(&watch);

    // The list starts at the connection, so a request repeated or added by the click fails here
    // too.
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
        // Holds the line for this block only. Events are processed inside it to prove that the
        // pending close does not go through early; leaving the block frees the line.
        BusyScope line;
        QVERIFY(!panel->close());
        QCoreApplication::processEvents();
        QVERIFY(panel->isVisible());
        QVERIFY(portIsOpen());
    }
    // The close is completed later, from the event loop, so this polls instead of checking once.
    QTRY_VERIFY(!panel->isVisible());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
    QCOMPARE(sim.requests(), showAt1); // nothing sent on closing
    QVERIFY(fixture_.messages.isEmpty());
}

void PanelChecks::checkWritesTheMarkedValuesInOrder(const QStringList& simArgs)
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, shownAfter);
    auto* write = PanelFixture::control<QPushButton>(panel, "ButtonRec");
    SimProcess sim;
    connect(sim, simArgs);
    // Setting the text from code must mark the field just as typing does: yellow, with its flag
    // set, before anything is written.
    for (const QString& edit : edits) {
        const auto [name, text] = assignment(edit);
        field(name)->setText(text);
        QVERIFY(PanelFixture::isYellow(field(name)));
        QVERIFY(changeFlag(name));
    }
    QVERIFY(write->isEnabled());

    // Lets a threshold above the range through; questions are then left out of the boxes compared,
    // while an error, info or conversion box still fails the check.
    fixture_.answerYes = true;
    QTest::mouseClick(write, Qt::LeftButton);

    const QStringList shownBoxes = boxesBut("question:", fixture_.messages);
    QVERIFY2(shownBoxes.isEmpty(), qPrintable(shownBoxes.join(u'\n')));
    // Equality of the whole list fixes the order of the writes and places the read-back after the
    // last of them.
    QCOMPARE(sim.requests(), showAt1 + writes + readBackAt1);
    // Each write is followed by its wait before the next request.
    QCOMPARE(fixture_.waits, writes);
    QStringList shown;
    for (const QString& name : fields)
        shown << field(name)->text();
    // The table writes decimal commas, the fields use the locale's separator. The row is a local
    // copy, so it can be changed in place.
    for (QString& text : shownAfter)
        text = PanelFixture::decimal(text);
    QCOMPARE(shown, shownAfter);
    // All the fields are checked, not just the edited ones: after the read-back no mark or flag
    // may remain, and the button is disabled again.
    for (const QString& name : fields) {
        QVERIFY2(PanelFixture::hasWindowColour(field(name)), qPrintable(name));
        QVERIFY2(!changeFlag(name), qPrintable(name));
    }
    QVERIFY(!write->isEnabled());
}

void PanelChecks::checkStopsAtAValueItCannotWrite(const QStringList& simArgs)
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, writes);
    QFETCH(QString, message);
    auto* write = PanelFixture::control<QPushButton>(panel, "ButtonRec");
    SimProcess sim;
    connect(sim, simArgs);
    // Copied now because the pointer leads to the panel's live value; a stopped write must leave
    // it as it was read.
    const double rangeBefore = *range;
    for (const QString& edit : edits) {
        const auto [name, text] = assignment(edit);
        field(name)->setText(text);
    }

    fixture_.answerYes = true;
    QTest::mouseClick(write, Qt::LeftButton);

    // Exactly one box besides questions. The expected message carries its kind as a prefix, as the
    // fixture records it.
    QCOMPARE(boxesBut("question:", fixture_.messages), QStringList{message});
    // Writes made stand; nothing for the refused value or after it, no read-back.
    QCOMPARE(sim.requests(), showAt1 + writes);
    QCOMPARE(fixture_.waits, writes);
    // The marks stay, and so do the typed texts.
    checkEditsWait(edits);
    QCOMPARE(*range, rangeBefore);
    QVERIFY(panel->isVisible());
    QVERIFY(portIsOpen());
}

void PanelChecks::checkAsksBeforeAThresholdAboveTheRange(const QStringList& simArgs)
{
    QFETCH(QStringList, edits);
    QFETCH(bool, answer);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, writes);
    auto* write = PanelFixture::control<QPushButton>(panel, "ButtonRec");
    SimProcess sim;
    connect(sim, simArgs);
    for (const QString& edit : edits) {
        const auto [name, text] = assignment(edit);
        field(name)->setText(text);
    }
    fixture_.answerYes = answer;

    QTest::mouseClick(write, Qt::LeftButton);

    QStringList asked;
    for (const QString& q : questions)
        asked << QStringLiteral("question:") + q;
    // Compared without filtering, so an error box or an extra question fails as well as a wrong
    // order.
    QCOMPARE(fixture_.messages, asked);
    if (writes.isEmpty()) {
        // Nothing sent after the panel's show; the user's texts wait, marked.
        QCOMPARE(sim.requests(), showAt1);
        checkEditsWait(edits);
    } else {
        QCOMPARE(sim.requests(), showAt1 + writes + readBackAt1);
        QVERIFY(!write->isEnabled());
    }
}
