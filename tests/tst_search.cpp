// The address search: its range check, key filter, log lines and probe
// verdict as plain decisions, its panel as designed, and whole searches on a
// worker thread against detector simulators on a pseudo-terminal.
#include "configuration.h"
#include "connect.h"
#include "exchange.h"
#include "func.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "panelfixture.h"
#include "seams.h"
#include "search.h"
#include "simprocess.h"
#include "startup.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Long enough for any search these tests run; QTRY_* return as soon as the
// condition holds.
constexpr int kSearchEndsWithinMs = 120000;

const QString kStart = QStringLiteral("Начать поиск");
const QString kStop = QStringLiteral("Остановить");

// The address byte of each request, in decimal.
QList<int> addressesOf(const QStringList& requests)
{
    QList<int> addresses;
    for (const QString& r : requests)
        addresses << r.left(2).toInt(nullptr, 16);
    return addresses;
}

QList<int> span(int first, int last)
{
    QList<int> list;
    for (int a = first; a <= last; ++a)
        list << a;
    return list;
}

// The log of a search that ran to its end.
QStringList completeLog(int first, int last, const QList<int>& found)
{
    QStringList lines{QStringLiteral("Поиск БГК ЛАВИТ модификация:2"),
                      QStringLiteral("Поиск по адресам с %1 по %2").arg(first).arg(last),
                      QStringLiteral(" ")};
    for (int a = first; a <= last; ++a)
        lines << QStringLiteral("Адрес %1: %2")
                     .arg(a)
                     .arg(found.contains(a) ? QStringLiteral("Найден") : QStringLiteral("-"));
    lines << QStringLiteral(" ") << QStringLiteral("Поиск закончен");
    return lines;
}

// Holds the search worker at a chosen sleep until the test lets it go, so
// that a test can act at a known point of the search: the worker at its
// n-th sleep of `ms` (290: the wait after sending a probe) has handed over
// the lines of every probe before that one. Records which thread slept, in
// order, each worker by the number of its first sleep among all workers.
class SleepGate
{
public:
    SleepGate(int ms, int nth) : ms_(ms), nth_(nth), recorder_(seams::hooks().sleep)
    {
        seams::hooks().sleep = [this](int length) {
            arrive(length);
            recorder_(length);
        };
    }
    ~SleepGate()
    {
        open();
        // The worker calls the hook: it must have ended before the hook goes.
        if (MyThread != nullptr)
            MyThread->wait();
        seams::hooks().sleep = recorder_;
    }

    // On the user-interface thread: blocks until the worker is held (no
    // messages are processed meanwhile).
    bool waitUntilHeld() { return held_.tryAcquire(1, kSearchEndsWithinMs); }
    void open() { proceed_.release(1000); }
    QList<int> sleepers() const
    {
        QMutexLocker lock(&mutex_);
        return sleepers_;
    }
    QList<int> lengths() const
    {
        QMutexLocker lock(&mutex_);
        return lengths_;
    }

private:
    void arrive(int length)
    {
        if (QThread::currentThread() == qApp->thread())
            return;
        bool hold = false;
        {
            QMutexLocker lock(&mutex_);
            // Threads may come at the address of an ended one: tag them.
            thread_local int tag = 0;
            if (tag == 0)
                tag = ++lastTag_;
            sleepers_ << tag;
            lengths_ << length;
            if (length == ms_ && ++count_ == nth_)
                hold = true;
        }
        if (hold) {
            held_.release();
            proceed_.acquire();
        }
    }

    const int ms_;
    const int nth_;
    const std::function<void(int)> recorder_;
    int count_ = 0;
    mutable QMutex mutex_;
    QList<int> sleepers_;
    QList<int> lengths_;
    inline static int lastTag_ = 0;
    QSemaphore held_;
    QSemaphore proceed_;
};

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void rangeCheck_data();
    void rangeCheck();
    void keyOfRangeField_data();
    void keyOfRangeField();
    void probeVerdict_data();
    void probeVerdict();
    void logLines_data();
    void logLines();

    void searchPanelAsDesigned_data();
    void searchPanelAsDesigned();
    void searchPanelTabOrder();
    void panelOpensAndCloses();
    void typingIntoRangeFields_data();
    void typingIntoRangeFields();

    void wholeSearch_data();
    void wholeSearch();
    void wrongRange_data();
    void wrongRange();
    void stopInTheMiddle();
    void startWhileTheStoppedWorkerEnds();
    void hidingThePanelDoesNotStopTheSearch();
    void connectingStopsTheSearchFirst();
    void closingTheProgramStopsAndWaits();

private:
    template <typename T> T* control(const char* name) const
    {
        T* widget = Form1->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no control %s", name);
        return widget;
    }
    QStringList searchLog() const;
    QStringList messages() const;
    void setRange(const QString& from, const QString& to);
    void clickGoSearch();
    // Waits until the worker has ended and given the line back.
    bool waitForSearchEnd();

    // Each message notes whether a worker thread showed it.
    PanelFixture fixture_;
};

void TestSearch::initTestCase()
{
    fixture_.setUp();
    fixture_.configWaitsSleep = true;
    fixture_.noteWithMessage = [] {
        return QVariantMap{{"workerThread", QThread::currentThread() != qApp->thread()}};
    };
}

void TestSearch::cleanupTestCase() { fixture_.tearDown(); }

void TestSearch::init()
{
    // No search left over from a failed case.
    if (MyThread != nullptr && !MyThread->isFinished()) {
        if (control<QPushButton>("ButtonGoSearch")->text() == kStop)
            clickGoSearch();
        QVERIFY(waitForSearchEnd());
    }
    fixture_.reset();
    if (!Form1->isVisible())
        Form1->show();
    // An address that no search of these tests finds: a change shows.
    control<QLineEdit>("EditMBA")->setText(QStringLiteral("55"));
    setRange(QStringLiteral("1"), QStringLiteral("5"));
    if (control<QPushButton>("ButtonSearch")->text() == QStringLiteral("Поиск"))
        QTest::mouseClick(control<QPushButton>("ButtonSearch"), Qt::LeftButton);
    QCOMPARE(Form1->width(), 549);
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStart);
}

QStringList TestSearch::searchLog() const
{
    const QString text = control<QPlainTextEdit>("Memo1")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QStringList TestSearch::messages() const
{
    QMutexLocker lock(&fixture_.recordLock);
    QStringList texts;
    for (int i = 0; i < fixture_.messages.size(); ++i) {
        const bool onWorker =
            fixture_.notes.value(i).value(QStringLiteral("workerThread")).toBool();
        texts << fixture_.messages.at(i) +
                     (onWorker ? QStringLiteral(" (worker thread)") : QString());
    }
    return texts;
}

void TestSearch::setRange(const QString& from, const QString& to)
{
    control<QLineEdit>("EditSearch1")->setText(from);
    control<QLineEdit>("EditSearch2")->setText(to);
}

void TestSearch::clickGoSearch()
{
    QTest::mouseClick(control<QPushButton>("ButtonGoSearch"), Qt::LeftButton);
}

bool TestSearch::waitForSearchEnd()
{
    return QTest::qWaitFor(
        [] { return MyThread != nullptr && MyThread->isFinished() && !BusyScope::busy(); },
        kSearchEndsWithinMs);
}

// ---- decisions ------------------------------------------------------------

void TestSearch::rangeCheck_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("1 to 5") << "1"
                            << "5" << true << 1 << 5;
    QTest::newRow("1 to 247") << "1"
                              << "247" << true << 1 << 247;
    QTest::newRow("247 to 247") << "247"
                                << "247" << true << 247 << 247;
    QTest::newRow("3 to 3") << "3"
                            << "3" << true << 3 << 3;
    QTest::newRow("leading zeros") << "007"
                                   << "010" << true << 7 << 10;
    QTest::newRow("5 to 1") << "5"
                            << "1" << false << 0 << 0;
    QTest::newRow("0 to 5") << "0"
                            << "5" << false << 0 << 0;
    QTest::newRow("1 to 248") << "1"
                              << "248" << false << 0 << 0;
    QTest::newRow("248 to 248") << "248"
                                << "248" << false << 0 << 0;
    QTest::newRow("0 to 0") << "0"
                            << "0" << false << 0 << 0;
    QTest::newRow("empty start") << ""
                                 << "5" << false << 0 << 0;
    QTest::newRow("empty end") << "1"
                               << "" << false << 0 << 0;
    QTest::newRow("both empty") << ""
                                << "" << false << 0 << 0;
    QTest::newRow("pasted negative start") << "-1"
                                           << "5" << false << 0 << 0;
    QTest::newRow("pasted letters") << "1a"
                                    << "5" << false << 0 << 0;
    QTest::newRow("pasted blank") << "1"
                                  << " " << false << 0 << 0;
}

void TestSearch::rangeCheck()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, valid);
    QFETCH(int, first);
    QFETCH(int, last);
    const SearchRange range = checkSearchRange(from, to);
    QCOMPARE(range.valid, valid);
    if (valid) {
        QCOMPARE(range.first, first);
        QCOMPARE(range.last, last);
    }
}

void TestSearch::keyOfRangeField_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<bool>("passes");
    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("5") << QChar(u'5') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    QTest::newRow("Backspace") << QChar(8) << true;
    QTest::newRow("Enter") << QChar(13) << false;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("Cyrillic letter") << QChar(u'с') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("blank") << QChar(u' ') << false;
    QTest::newRow("comma") << QChar(u',') << false;
    QTest::newRow("Arabic-Indic digit") << QChar(0x0663) << false;
    QTest::newRow("Ctrl+V") << QChar(22) << false;
}

void TestSearch::keyOfRangeField()
{
    QFETCH(QChar, key);
    QFETCH(bool, passes);
    QCOMPARE(searchKeyPasses(key), passes);
    // Both fields' handlers apply it: a dropped key comes back null.
    QChar k1 = key;
    Form1->EditSearch1KeyPress(k1);
    QChar k2 = key;
    Form1->EditSearch2KeyPress(k2);
    QCOMPARE(k1, passes ? key : QChar());
    QCOMPARE(k2, passes ? key : QChar());
}

void TestSearch::probeVerdict_data()
{
    QTest::addColumn<int>("byte3");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("found");
    QTest::newRow("detector at 2 answers 2") << 2 << 2 << true;
    QTest::newRow("register 0 is 0x0147 at 1") << 0x01 << 1 << true;
    QTest::newRow("247") << 0xF7 << 247 << true;
    QTest::newRow("no reply") << 0 << 1 << false;
    QTest::newRow("high byte other than the address") << 0 << 3 << false;
    QTest::newRow("answers with another address") << 4 << 3 << false;
    QTest::newRow("speed code in the wrong byte") << 0x47 << 1 << false;
}

void TestSearch::probeVerdict()
{
    QFETCH(int, byte3);
    QFETCH(int, address);
    QFETCH(bool, found);
    QCOMPARE(probeFound(static_cast<std::uint8_t>(byte3), address), found);
}

void TestSearch::logLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title") << searchTitleLine() << "Поиск БГК ЛАВИТ модификация:2";
    QTest::newRow("range 1 to 5") << searchRangeLine(1, 5) << "Поиск по адресам с 1 по 5";
    QTest::newRow("range 10 to 247") << searchRangeLine(10, 247) << "Поиск по адресам с 10 по 247";
    QTest::newRow("found 7") << probeLine(7, true) << "Адрес 7: Найден";
    QTest::newRow("found 247") << probeLine(247, true) << "Адрес 247: Найден";
    QTest::newRow("not found 1") << probeLine(1, false) << "Адрес 1: -";
    QTest::newRow("not found 120") << probeLine(120, false) << "Адрес 120: -";
    QTest::newRow("blank") << searchBlankLine() << " ";
    QTest::newRow("done") << searchDoneLine() << "Поиск закончен";
    QTest::newRow("stopped") << searchStoppedLine() << "Поиск остановлен";
    QTest::newRow("range message") << searchRangeMessage() << "Неправильно указан диапазон адресов";
}

void TestSearch::logLines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(line, expected);
}

// ---- the panel ------------------------------------------------------------

void TestSearch::searchPanelAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // labels: size of their text, width/height 0
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf8(text);
    };
    row("Label7", {18, 23, 0, 0}, "с");
    row("EditSearch1", {34, 20, 48, 21}, "1");
    row("Label8", {98, 23, 0, 0}, "по");
    row("EditSearch2", {115, 20, 48, 21}, "5");
    row("ButtonGoSearch", {169, 20, 93, 25}, "Начать поиск");
    row("Memo1", {11, 51, 246, 227}, "");
}

void TestSearch::searchPanelAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QWidget* widget = Form1->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->parentWidget(), control<QGroupBox>("GroupBox3"));
    QCOMPARE(widget->pos(), place.topLeft());
    if (place.width() > 0)
        QCOMPARE(widget->size(), place.size());
    else
        QCOMPARE(widget->size(), widget->sizeHint());
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(edit->text(), text);
        QCOMPARE(edit->maxLength(), 3);
    } else if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        QCOMPARE(memo->toPlainText(), text);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    // Seen whole in the widened window, not at all in the narrow one.
    const QRect inWindow(widget->mapTo(Form1, QPoint(0, 0)), widget->size());
    QVERIFY(Form1->rect().contains(inWindow));
    QTest::mouseClick(control<QPushButton>("ButtonSearch"), Qt::LeftButton);
    QCOMPARE(Form1->width(), 278);
    QVERIFY(!Form1->rect().intersects(inWindow));
}

void TestSearch::searchPanelTabOrder()
{
    const QStringList expected{"ButtonSearch", "EditSearch1", "EditSearch2", "ButtonGoSearch",
                               "Memo1"};
    QWidget* w = control<QPushButton>("ButtonSearch");
    QStringList order{w->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        w = w->nextInFocusChain();
        while (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty())
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, expected);
}

void TestSearch::panelOpensAndCloses()
{
    auto* button = control<QPushButton>("ButtonSearch");
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Form1->width(), 278);
        QCOMPARE(button->text(), QStringLiteral("Поиск"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Form1->width(), 549);
        QCOMPARE(button->text(), QStringLiteral("Скрыть поиск"));
    }
    QVERIFY(messages().isEmpty());
}

void TestSearch::typingIntoRangeFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("EditSearch1") << "EditSearch1";
    QTest::newRow("EditSearch2") << "EditSearch2";
}

void TestSearch::typingIntoRangeFields()
{
    QFETCH(QString, field);
    auto* edit = Form1->findChild<QLineEdit*>(field);
    QVERIFY(edit != nullptr);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("a- ,x"));
    QCOMPARE(edit->text(), QString());
    // A Cyrillic letter, as a Russian keyboard layout types it.
    QKeyEvent cyrillic(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("с"));
    QApplication::sendEvent(edit, &cyrillic);
    QCOMPARE(edit->text(), QString());
    QTest::keyClicks(edit, QStringLiteral("1b2"));
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QTest::keyClicks(edit, QStringLiteral("34")); // a fourth digit does not fit
    QCOMPARE(edit->text(), QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return); // Enter starts nothing here
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStart);
    QVERIFY(MyThread == nullptr || MyThread->isFinished());
    QVERIFY(messages().isEmpty());
}

// ---- whole searches -------------------------------------------------------

void TestSearch::wholeSearch_data()
{
    QTest::addColumn<QStringList>("simArgs"); // empty: a port that cannot be opened
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("found");
    QTest::addColumn<QString>("address");    // EditMBA afterwards
    QTest::addColumn<QStringList>("frames"); // the first requests on the line, in full
    QTest::newRow("1 to 3, detector at 2")
        << QStringList{"--model", "740", "--address", "2"} << "1"
        << "3" << QList<int>{2} << "2" << QStringList{"01 03 00 00 00 01 84 0A"};
    QTest::newRow("detectors at 2 and 9")
        << QStringList{"--device", "740:2", "--device", "760:9"} << "1"
        << "10" << QList<int>{2, 9} << "9" << QStringList{};
    QTest::newRow("247 to 247") << QStringList{"--model", "760", "--address", "247"} << "247"
                                << "247" << QList<int>{247} << "247"
                                << QStringList{"F7 03 00 00 00 01 90 9C"};
    QTest::newRow("register 0 is 0x0147 at 1")
        << QStringList{"--model", "740", "--address", "1", "--set", "0=0x0147"} << "1"
        << "1" << QList<int>{1} << "1" << QStringList{"01 03 00 00 00 01 84 0A"};
    QTest::newRow("register 0 high byte is not the address")
        << QStringList{"--model", "740", "--address", "3", "--set", "0=0x0047"} << "2"
        << "4" << QList<int>{} << "55" << QStringList{};
    QTest::newRow("760 with a leading-zero range")
        << QStringList{"--model", "760", "--address", "5"} << "004"
        << "05" << QList<int>{5} << "5"
        << QStringList{"04 03 00 00 00 01 84 5F", "05 03 00 00 00 01 85 8E"};
    QTest::newRow("nothing answers") << QStringList{"--silent"} << "1"
                                     << "2" << QList<int>{} << "55" << QStringList{};
    QTest::newRow("port cannot be opened") << QStringList{} << "1"
                                           << "3" << QList<int>{} << "55" << QStringList{};
}

void TestSearch::wholeSearch()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, found);
    QFETCH(QString, address);
    QFETCH(QStringList, frames);
    SimProcess sim;
    if (simArgs.isEmpty())
        qputenv("BGK_COM4", "/nonexistent/com4");
    else
        QVERIFY(PanelFixture::startAsCom4(sim, simArgs));
    setRange(from, to);
    control<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("a previous search"));

    // Each address found is entered right after its line is in the log.
    QStringList lastLineAtEntry;
    auto* edit = control<QLineEdit>("EditMBA");
    const QMetaObject::Connection watch = connect(edit, &QLineEdit::textChanged, this, [&] {
        lastLineAtEntry << searchLog().value(searchLog().size() - 1);
    });

    // Held in its first probe while the test looks at the running search.
    SleepGate gate(290, 1);
    clickGoSearch();
    QVERIFY(gate.waitUntilHeld());
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStop);
    QVERIFY(Fserch);
    QVERIFY(BusyScope::busy()); // no other exchange while the worker runs
    gate.open();
    QVERIFY(waitForSearchEnd());
    disconnect(watch);

    const int first = from.toInt();
    const int last = to.toInt();
    QCOMPARE(searchLog(), completeLog(first, last, found));
    QCOMPARE(edit->text(), address);
    QStringList expectedEntries;
    for (int a : found)
        expectedEntries << QStringLiteral("Адрес %1: Найден").arg(a);
    QCOMPARE(lastLineAtEntry, expectedEntries);
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStart);
    QVERIFY(!portIsOpen());
    QVERIFY(Fserch); // until the next connection attempt
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));

    if (!simArgs.isEmpty()) {
        const QStringList requests = sim.requests();
        QCOMPARE(addressesOf(requests), span(first, last));
        for (const QString& r : requests)
            QCOMPARE(r.mid(3, 14), QStringLiteral("03 00 00 00 01")); // register 0, one
        for (int i = 0; i < frames.size(); ++i)
            QCOMPARE(requests.value(i), frames.at(i));
    }
}

void TestSearch::wrongRange_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("5 to 1") << "5"
                            << "1";
    QTest::newRow("0 to 5") << "0"
                            << "5";
    QTest::newRow("1 to 248") << "1"
                              << "248";
    QTest::newRow("empty start") << ""
                                 << "5";
    QTest::newRow("empty end") << "1"
                               << "";
    QTest::newRow("both empty") << ""
                                << "";
}

void TestSearch::wrongRange()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740", "--address", "1"}));
    setRange(from, to);
    control<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("a previous search"));

    clickGoSearch();
    QVERIFY(waitForSearchEnd());
    QTRY_COMPARE(messages(), QStringList{"info:Неправильно указан диапазон адресов"});

    QCOMPARE(searchLog(), QStringList());
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStart);
    QVERIFY(!portIsOpen());
    QVERIFY(sim.requests().isEmpty());
    QCOMPARE(control<QLineEdit>("EditMBA")->text(), QStringLiteral("55"));

    // Nothing is left held: a good range runs at once.
    setRange(QStringLiteral("1"), QStringLiteral("1"));
    clickGoSearch();
    QVERIFY(waitForSearchEnd());
    QCOMPARE(searchLog(), completeLog(1, 1, {1}));
    QCOMPARE(messages().size(), 1);
}

void TestSearch::stopInTheMiddle()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740", "--address", "2"}));
    setRange(QStringLiteral("1"), QStringLiteral("30"));
    // The worker held right after sending the fourth probe: the lines of
    // addresses 1 to 3 are handed over, not yet shown.
    SleepGate gate(290, 4);
    clickGoSearch();
    QVERIFY(gate.waitUntilHeld());

    clickGoSearch();
    // At once: what the worker had handed over, then the two stop lines.
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStart);
    const QStringList expected = completeLog(1, 30, {2}).mid(0, 3 + 3)
                                 << QStringLiteral(" ") << QStringLiteral("Поиск остановлен");
    QCOMPARE(searchLog(), expected);
    QCOMPARE(control<QLineEdit>("EditMBA")->text(), QStringLiteral("2"));
    // The port stays with the worker until it has ended.
    QVERIFY(portIsOpen());
    QVERIFY(BusyScope::busy());

    gate.open();
    QVERIFY(waitForSearchEnd());
    QCOMPARE(searchLog(), expected); // the worker added nothing after the stop
    QVERIFY(!portIsOpen());
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStart);
    QVERIFY(messages().isEmpty());
    // The fourth probe went out; the worker saw the stop right after it,
    // before its pause and before a fifth.
    QCOMPARE(addressesOf(sim.requests()), span(1, 4));
    QCOMPARE(gate.lengths().count(290), 4);
    QCOMPARE(gate.lengths().count(12), 3 * 10);
}

void TestSearch::startWhileTheStoppedWorkerEnds()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740", "--address", "3"}));
    setRange(QStringLiteral("1"), QStringLiteral("30"));
    // The old worker is held in its second probe; the new one, in its
    // first, until the test has looked.
    auto gate = std::make_unique<SleepGate>(290, 2);
    clickGoSearch();
    QVERIFY(gate->waitUntilHeld());

    clickGoSearch();            // stop
    QVERIFY(BusyScope::busy()); // the old worker still holds the line
    setRange(QStringLiteral("3"), QStringLiteral("4"));
    gate->open();
    clickGoSearch(); // start again: waits for the old worker, then starts
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStop);
    // The old worker's end, handled late, leaves the new search its line.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QVERIFY(BusyScope::busy());
    QVERIFY(waitForSearchEnd());

    QCOMPARE(searchLog(), completeLog(3, 4, {3}));
    QCOMPARE(control<QLineEdit>("EditMBA")->text(), QStringLiteral("3"));
    QVERIFY(!portIsOpen());
    QVERIFY(messages().isEmpty());
    // One search after the other on the line.
    QCOMPARE(addressesOf(sim.requests()), (QList<int>{1, 2, 3, 4}));
    // No sleep of the new worker before the last one of the old.
    const QList<int> sleepers = gate->sleepers();
    QVERIFY(!sleepers.isEmpty());
    const int oldTag = sleepers.first();
    const int firstNew = static_cast<int>(sleepers.indexOf(oldTag + 1));
    QVERIFY(firstNew > 0);
    QCOMPARE(sleepers.mid(0, firstNew), QList<int>(firstNew, oldTag));
    QCOMPARE(sleepers.mid(firstNew), QList<int>(sleepers.size() - firstNew, oldTag + 1));
    gate.reset();
}

void TestSearch::hidingThePanelDoesNotStopTheSearch()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740", "--address", "2"}));
    setRange(QStringLiteral("1"), QStringLiteral("3"));
    // Held in its second probe while the panel is hidden.
    SleepGate gate(290, 2);
    clickGoSearch();
    QVERIFY(gate.waitUntilHeld());

    auto* panelButton = control<QPushButton>("ButtonSearch");
    QTest::mouseClick(panelButton, Qt::LeftButton);
    QCOMPARE(Form1->width(), 278);
    QCOMPARE(panelButton->text(), QStringLiteral("Поиск"));
    QVERIFY(!MyThread->isFinished());
    QCOMPARE(control<QPushButton>("ButtonGoSearch")->text(), kStop);

    gate.open();
    QVERIFY(waitForSearchEnd());
    QTest::mouseClick(panelButton, Qt::LeftButton);
    QCOMPARE(Form1->width(), 549);
    QCOMPARE(searchLog(), completeLog(1, 3, {2}));
    QCOMPARE(control<QLineEdit>("EditMBA")->text(), QStringLiteral("2"));
    QCOMPARE(addressesOf(sim.requests()), span(1, 3));
}

void TestSearch::connectingStopsTheSearchFirst()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740", "--address", "3"}));
    setRange(QStringLiteral("1"), QStringLiteral("30"));
    clickGoSearch();
    QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>("EditMBA")->text(), QStringLiteral("3"),
                              kSearchEndsWithinMs);
    QVERIFY(searchLog().contains(QStringLiteral("Адрес 3: Найден")));

    QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);

    // The search stopped and its worker ended before the attempt used the
    // port; the attempt then connected.
    const QStringList log = searchLog();
    QCOMPARE(log.mid(log.size() - 2),
             (QStringList{QStringLiteral(" "), QStringLiteral("Поиск остановлен")}));
    QVERIFY(MyThread->isFinished());
    QVERIFY(Form2->isVisible());
    QVERIFY(!Form1->isEnabled());
    QVERIFY(portIsOpen());
    QVERIFY(!Fserch);
    QCOMPARE(Form1->width(), 278);
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));

    const QStringList requests = sim.requests();
    const int ident = requests.indexOf(QStringLiteral("03 03 00 01 00 06 95 EA"));
    QVERIFY2(ident > 0, qPrintable(requests.join(u'\n')));
    // Before the identification only probes, ascending from 1.
    const QList<int> probed = addressesOf(requests.mid(0, ident));
    QCOMPARE(probed, span(1, ident));
    for (const QString& r : requests.mid(0, ident))
        QCOMPARE(r.mid(3, 14), QStringLiteral("03 00 00 00 01"));
    // The log stays as the stop left it.
    QCOMPARE(searchLog(), log);

    Form2->close();
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
}

void TestSearch::closingTheProgramStopsAndWaits()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--silent"}));
    setRange(QStringLiteral("1"), QStringLiteral("30"));
    clickGoSearch();
    QTRY_VERIFY_WITH_TIMEOUT(searchLog().size() >= 4, kSearchEndsWithinMs);
    QVERIFY(!MyThread->isFinished());

    QVERIFY(Form1->close());

    // By the time the window has closed, the worker has ended.
    QVERIFY(MyThread->isFinished());
    QVERIFY(!BusyScope::busy());
    QVERIFY(!portIsOpen());
    const QStringList log = searchLog();
    QCOMPARE(log.mid(log.size() - 2),
             (QStringList{QStringLiteral(" "), QStringLiteral("Поиск остановлен")}));
    QVERIFY(messages().isEmpty());
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
