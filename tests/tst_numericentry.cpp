// The decimal entry rule: the character filter and the normaliser as plain
// decisions, under the locale's decimal separator, and the rule attached to
// a real QLineEdit receiving real key and input-method events.
#include "convert.h"
#include "keyscript.h"
#include "numericentry.h"
#include "seams.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A text written with "." for the user's decimal separator and "~" for the
// other one of "." and ",".
QString local(QString text)
{
    // Every "." is replaced before "~" on purpose. Under a comma locale "1.5" becomes "1,5" and
    // "1~5" becomes "1.5"; the other way round, the point made from "~" would be turned into a
    // comma too. The result follows the system locale, so each row is written once for all
    // separators.
    const QChar user = QLocale::system().decimalPoint().at(0);
    const QChar other = user == u',' ? u'.' : u',';
    text.replace(u'.', user);
    text.replace(u'~', other);
    return text;
}

// A default QChar is U+0000, which no row uses as a key, so it can stand for a character that must
// not reach the field.
const QChar kDiscarded;

} // namespace

// Qt Test calls init before and cleanup after every data row, so no row sees the window, hooks or
// reports of the one before. The slots ending in _data only fill the table that the slot of the
// same name fetches.
class TestNumericEntry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void localeUnderTestIsInEffect();
    void characterFilter_data();
    void characterFilter();
    void normaliserOnRelease_data();
    void normaliserOnRelease();
    void generalNumberFormat_data();
    void generalNumberFormat();

    void typingIntoAField_data();
    void typingIntoAField();
    void everyChangeFiresTheChangeSignal();
    void pastedNonNumberGivesTheDefaultReport_data();
    void pastedNonNumberGivesTheDefaultReport();

private:
    // The field belongs to window_ and dies with it in cleanup. A maxLength of 0 leaves Qt's own
    // limit in place.
    QLineEdit* freshField(int maxLength);

    // Holds conversion failures as plain text and error boxes with the prefix "error:", in order
    // of arrival. A box that comes up where a conversion report is expected therefore fails the
    // comparison.
    QStringList reports_;
    // Stays null in the tests of the plain functions, which need no widget.
    QWidget* window_ = nullptr;
};

void TestNumericEntry::init()
{
    reports_.clear();
    // The hook captures this object, so it must be gone before the object is; cleanup takes it off
    // after each row.
    seams::hooks().conversionError = [this](const QString& text) { reports_ << text; };
    seams::hooks().errorBox = [this](const QString& text) { reports_ << "error:" + text; };
}

void TestNumericEntry::cleanup()
{
    // Runs even when a failed check has left the test early. Deleting the window deletes its child
    // fields and layout as well, and deleting null does nothing, so tests that build no field need
    // no special case.
    delete window_;
    window_ = nullptr;
    seams::resetHooks();
}

QLineEdit* TestNumericEntry::freshField(int maxLength)
{
    // Each case gets its own field: the rule is attached once per field.
    window_ = new QWidget;
    auto* layout = new QVBoxLayout(window_);
    // A second field ahead of the tested one in the tab order, so the tested field is not the only
    // place the focus can be.
    auto* before = new QLineEdit(window_);
    auto* edit = new QLineEdit(window_);
    layout->addWidget(before);
    layout->addWidget(edit);
    // A QLineEdit with a maximum length of 0 takes no text at all, so 0 must not be passed on.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    // The limit is on the field before the rule is attached. Rows below expect an added zero and a
    // program text to go past six characters, which a plain QLineEdit limited to six would cut, so
    // the limit may only hold back typing.
    attachDecimalEntry(edit);
    window_->show();
    window_->activateWindow();
    // An inactive window gives only a warning; the row goes on and its own checks decide.
    if (!QTest::qWaitForWindowActive(window_))
        qWarning("the test window is not active");
    edit->setFocus();
    return edit;
}

void TestNumericEntry::localeUnderTestIsInEffect()
{
    const QByteArray expected = qgetenv("BGK_EXPECT_DECIMAL");
    // The variable states which separator this run is meant to have. Without it only this check is
    // skipped; the other tests adapt to any locale through local().
    if (expected.isEmpty())
        QSKIP("run outside CTest: no locale expected");
    QCOMPARE(QString(decimalSeparator()), QString::fromUtf8(expected));
}

void TestNumericEntry::characterFilter_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("text"); // what the field holds
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QChar>("result");
    // Both "." and "," must come out as this one character, whichever of them was typed.
    const QChar sep = local(".").at(0);
    // The default limit is the maximum length of a QLineEdit that was never given one, and nothing
    // is selected unless a row says so.
    const auto row = [](const char* name, QChar key, const QString& text, QChar result,
                        int selected = 0, int limit = 32767) {
        QTest::newRow(name) << key << text << selected << limit << result;
    };
    row("0 into an empty field", u'0', "", u'0');
    row("9 after digits", u'9', "12", u'9');
    row("digit after the separator", u'5', local("12."), u'5');
    row("point into an empty field", u'.', "", sep);
    row("comma into an empty field", u',', "", sep);
    row("point after digits", u'.', "12", sep);
    row("comma after digits", u',', "12", sep);
    row("second separator typed as point", u'.', local("1.5"), kDiscarded);
    row("second separator typed as comma", u',', local("1.5"), kDiscarded);
    // The filter is told how many characters are selected, not which ones. It cannot know that the
    // separator is about to be replaced, so a separator anywhere in the text rules out another,
    // even with all three characters selected.
    row("second separator over the selected separator", u',', local("1.5"), kDiscarded, 2);
    row("second separator over the whole selected text", u'.', local("1.5"), kDiscarded, 3);
    // Only the user's own separator counts as already present. Under a comma locale the field
    // holds "1.5" and the typed point still gives a comma.
    row("separator after a pasted other separator", u'.', local("1~5"), sep);
    row("minus", u'-', "", kDiscarded);
    row("plus", u'+', "12", kDiscarded);
    row("letter", u'a', "", kDiscarded);
    row("exponent letter", u'E', "1", kDiscarded);
    row("blank", u' ', "1", kDiscarded);
    row("Cyrillic letter", u'б', "", kDiscarded);
    // Control characters are refused like letters. Backspace does its work on key release, in
    // decimalEntryRelease, and must not act here as well.
    row("Backspace", QChar(8), "12", kDiscarded);
    row("Enter", QChar(13), "12", kDiscarded);
    row("Ctrl+C", QChar(3), "12", kDiscarded);
    row("Ctrl+V", QChar(22), "12", kDiscarded);
    row("Ctrl+X", QChar(24), "12", kDiscarded);
    row("Ctrl+Backspace", QChar(127), "12", kDiscarded);
    // Unicode knows more digits than 0 to 9, and QChar::isDigit accepts the Arabic-Indic and
    // fullwidth ones. These rows hold the filter to the ASCII digits.
    row("superscript two", QChar(0xB2), "", kDiscarded);
    row("Arabic-Indic digit", QChar(0x0663), "", kDiscarded);
    row("fullwidth digit", QChar(0xFF11), "", kDiscarded);
    row("Arabic decimal separator", QChar(0x066B), "1", kDiscarded);
    // The room left is the limit minus the text plus the selection: six characters under a limit
    // of 6 leave none, five leave one, and six with one selected leave one again.
    row("digit at the limit", u'5', "123456", kDiscarded, 0, 6);
    row("separator at the limit", u'.', "123456", kDiscarded, 0, 6);
    row("digit below the limit", u'5', "12345", u'5', 0, 6);
    row("digit over a selection at the limit", u'5', "123456", u'5', 1, 6);
    row("no limit", u'5', "1234567890123", u'5');
}

void TestNumericEntry::characterFilter()
{
    QFETCH(QChar, key);
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(int, limit);
    QFETCH(QChar, result);
    QCOMPARE(decimalEntryKey(key, text, selected, limit), result);
}

void TestNumericEntry::normaliserOnRelease_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("backspace");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("fails");
    // Input and expected text both go through local(), so the two change separator together.
    const auto row = [](const char* name, const char* text, int caret, bool backspace,
                        const char* after, bool fails = false) {
        QTest::newRow(name) << local(QString::fromUtf8(text)) << caret << backspace
                            << local(QString::fromUtf8(after)) << fails;
    };
    row("empty", "", 0, false, "");
    row("leading separator gets its zero", ".", 1, false, "0.");
    row("leading separator before digits", ".5", 2, false, "0.5");
    row("caret in the middle goes to the end", "125", 1, false, "125");
    row("trailing separator waits", "12.", 3, false, "12.");
    row("digit after the separator", "12.3", 4, false, "12.3");
    // A text ending in 0 is left as typed. Formatting "1.50" as a number would give "1.5", and the
    // user could never go on to "1.505"; "0.00" and "00" stay for the same reason.
    row("trailing zero after the separator stays", "1.50", 4, false, "1.50");
    row("zeros after zero and separator stay", "0.00", 4, false, "0.00");
    row("a single zero stays", "0", 1, false, "0");
    row("two zeros stay", "00", 2, false, "00");
    row("leading zeros go", "007", 3, false, "7");
    row("leading zero of a decimal goes", "05.5", 4, false, "5.5");
    row("general format kept", "12.25", 5, false, "12.25");
    row("ten thousandth in fixed notation", "0.00001", 7, false, "0.00001");
    row("millionth in scientific notation", "0.000001", 8, false, "1E-6");
    row("scientific text stays", "1E-6", 4, false, "1E-6");
    // Fifteen significant digits are kept: 123456789012345 followed by a 6 rounds up to
    // 123456789012346. The next row rounds the same way and, having sixteen integer digits, also
    // turns to scientific notation.
    row("fifteen significant digits", "0.1234567890123456789", 21, false, "0.123456789012346");
    row("sixteen integer digits", "1234567890123456", 16, false, "1.23456789012346E15");
    row("Backspace at the end", "123", 3, true, "12");
    row("Backspace in the middle", "123", 1, true, "23");
    row("Backspace at the start", "123", 0, true, "123");
    row("Backspace of the separator", "1.5", 2, true, "15");
    // Backspace acts last, at the caret, so the zero it removes is not put back in the same
    // release.
    row("Backspace of a leading zero leaves the separator", "0.5", 1, true, ".5");
    row("Backspace after the leading zero is added", ".", 1, true, "0");
    // "007" first becomes "7", which moves the caret to the end, and Backspace then removes the 7.
    // With an unchanged text such as "123" the original caret counts instead.
    row("Backspace after re-formatting removes the last", "007", 2, true, "");
    row("Backspace of the only character", "7", 1, true, "");
    row("Backspace in an empty field", "", 0, true, "");
    row("a zero before a text ending in 0 is not dropped", "0120", 4, false, "0120");
    row("pasted letters", "abc", 3, false, "abc", true);
    // A failed conversion ends the release before Backspace is applied, so the text stays whole.
    row("pasted letters, Backspace skipped", "abc", 3, true, "abc", true);
    row("pasted text after a leading separator", ".x1", 3, false, "0.x1", true);
    // The key filter refuses a minus, but the release accepts whatever converts to a number.
    row("pasted negative number is a number", "-1.5", 4, false, "-1.5");
    row("pasted two separators", "1.2.3", 5, false, "1.2.3", true);
    row("pasted other separator", "1~5", 3, false, "1~5", true);
    // The exemption for texts ending in 0 comes before the conversion, so this one is neither
    // changed nor reported.
    row("pasted text ending in zero passes", "a0", 2, false, "a0");
}

void TestNumericEntry::normaliserOnRelease()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, backspace);
    QFETCH(QString, after);
    QFETCH(bool, fails);
    const DecimalEntryRelease result = decimalEntryRelease(text, caret, backspace);
    QCOMPARE(result.text, after);
    QCOMPARE(result.failed(), fails);
    if (fails) {
        // The message quotes the text as it stands after the leading zero was added: ".x1" is
        // reported as "0.x1".
        QCOMPARE(result.conversionFailure,
                 QStringLiteral("'%1' is not a valid floating point value").arg(after));
        // Where the caret was, or at the end once the leading zero was added.
        QCOMPARE(result.caret, after == text ? caret : int(after.size()));
    } else {
        QCOMPARE(result.caret, int(after.size()));
    }
}

void TestNumericEntry::generalNumberFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, double value, const char* text) {
        QTest::newRow(name) << value << local(QString::fromLatin1(text));
    };
    row("zero", 0.0, "0");
    row("whole", 25.0, "25");
    row("decimal", 2.2, "2.2");
    row("below one", 0.5, "0.5");
    row("register maximum", 655.35, "655.35");
    row("negative", -1.25, "-1.25");
    row("one millionth", 1e-6, "1E-6");
    // Fixed notation reaches down to 0.00001; the next row, just below it, already turns
    // scientific. At the upper end fifteen integer digits stay fixed and 1e15, with sixteen, does
    // not.
    row("smallest fixed", 0.00001, "0.00001");
    row("just below the smallest fixed", 0.0000099, "9.9E-6");
    row("scientific mantissa", 1.5e-7, "1.5E-7");
    row("fifteen integer digits", 999999999999999.0, "999999999999999");
    row("sixteen integer digits", 1e15, "1E15");
    row("large with mantissa", 1.25e20, "1.25E20");
    row("rounded to fifteen digits", 0.1 + 0.2, "0.3");
    row("rounding carries into the next power", 9.9999999999999999, "10");
    row("per-mille of a range", 654.69465, "654.69465");
}

void TestNumericEntry::generalNumberFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FloatToStr(value), text);
}

void TestNumericEntry::typingIntoAField_data()
{
    QTest::addColumn<int>("maxLength"); // 0: none
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    // A caret of -1 means the end of the expected text, where nearly every release leaves it.
    const auto row = [](const char* name, int maxLength, const char* initial,
                        const QStringList& script, const char* text, int caret = -1) {
        const QString after = local(QString::fromUtf8(text));
        QTest::newRow(name) << maxLength << local(QString::fromUtf8(initial)) << script << after
                            << (caret < 0 ? int(after.size()) : caret);
    };
    row("point into an empty field", 6, "", {"type:."}, "0.");
    row("comma into an empty field", 6, "", {"type:,"}, "0.");
    row("1, comma, 5, 0", 6, "", {"type:1,50"}, "1.50");
    row("0, 0, 7", 6, "", {"type:007"}, "7");
    row("12, then 3", 6, "", {"type:12.", "type:3"}, "12.3");
    row("second separator as the other character", 6, "", {"type:1.5,"}, "1.5");
    row("second separator over the selected separator", 6, "1.5", {"select:1:1", "type:,"}, "1.5");
    row("letters, blanks and signs", 6, "", {"type:a -+e1"}, "1");
    row("Cyrillic letters", 6, "", {"type:бю1"}, "1");
    row("Alt with a letter", 6, "", {"key:Alt+A", "key:Alt+-", "type:2"}, "2");
    row("AltGr combinations", 6, "", {"altgr:€", "ctrlalt:@", "type:3"}, "3");
    row("composed characters", 6, "", {"ime:é", "ime:—", "type:4"}, "4");
    row("composition committed digit by digit", 6, "", {"preedit:1", "ime:1,2,"}, "1.2");
    row("separator committed by an input method", 6, "", {"ime:,"}, "0.");
    row("Backspace", 6, "123", {"key:Backspace"}, "12");
    // The removal belongs to the release, so one press with four repeats still removes one
    // character. A digit is entered by the press and by each repeat, hence "7777" for three
    // repeats.
    row("Backspace held down removes one", 6, "12345", {"hold:Backspace:4"}, "1234");
    row("Backspace held down, repeats not marked", 6, "12345", {"xhold:Backspace:4"}, "1234");
    row("digit held down repeats", 6, "", {"hold:7:3"}, "7777");
    row("digit held down, repeats not marked", 6, "", {"xhold:7:3"}, "7777");
    row("Backspace held twice", 6, "12345", {"xhold:Backspace:2", "xhold:Backspace:2"}, "123");
    // The selected "23" is not deleted. Backspace removes the character before the start of the
    // selection, the 1, and the next row expects the same when the selection was made from right
    // to left.
    row("Backspace with a selection", 6, "1234", {"select:1:2", "key:Backspace"}, "234");
    row("Backspace with a selection made backwards", 6, "1234", {"select:3:-2", "key:Backspace"},
        "234");
    row("Backspace at the start", 6, "123", {"caret:0", "key:Backspace"}, "123");
    row("Ctrl+Backspace removes one", 6, "123", {"key:Ctrl+Backspace"}, "12");
    // Delete leaves ".5" and the release puts the zero back, unlike Backspace, which acts after
    // that step.
    row("Delete of the leading zero", 6, "0.5", {"caret:0", "key:Delete"}, "0.5");
    row("Delete in the middle", 6, "1.25", {"caret:2", "key:Delete"}, "1.5");
    row("caret to the end after arrows", 6, "123", {"key:Left", "key:Left"}, "123");
    row("caret to the end after Home", 6, "123", {"key:Home"}, "123");
    row("caret placed with the mouse, then a digit", 6, "125", {"caret:2", "type:3"}, "1235");
    row("maximum length limits typing", 6, "", {"type:1234567"}, "123456");
    row("maximum length with a separator", 6, "", {"type:.12345"}, "0.1234");
    // The typed separator is the sixth character and fits; the zero added on release makes seven
    // and must survive.
    row("the added zero is not cut", 6, "12345", {"caret:0", "type:."}, "0.12345");
    row("program text longer than the limit", 6, "654.69465", {"key:End"}, "654.69465");
    row("a millionth without a limit", 0, "", {"type:0.000001"}, "1E-6");
    row("Ctrl+V does not paste", 6, "", {"clip:9", "key:Ctrl+V", "type:5"}, "5");
    row("Ctrl+X does not cut", 6, "123", {"select:0:3", "key:Ctrl+X"}, "123");
    row("Ctrl+A does not select", 6, "123", {"key:Ctrl+A", "type:4"}, "1234");
    row("Shift+Insert pastes a number", 6, "", {"paste:0025"}, "25");
    // Only the release arrives here, as when the press of Tab was spent in the field before.
    row("Tab into the field", 6, "12", {"caret:0", "release:Tab"}, "12");
}

void TestNumericEntry::typingIntoAField()
{
    QFETCH(int, maxLength);
    QFETCH(QString, initial);
    QFETCH(QStringList, script);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QLineEdit* edit = freshField(maxLength);
    edit->setText(initial);

    playKeys(edit, script);

    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->cursorPosition(), caret);
    // The release must also drop a selection, whether the script or the key made it.
    QVERIFY(!edit->hasSelectedText());
    QCOMPARE(reports_, QStringList());
}

void TestNumericEntry::everyChangeFiresTheChangeSignal()
{
    QLineEdit* edit = freshField(6);
    QSignalSpy changes(edit, &QLineEdit::textChanged);
    playKeys(edit, {"type:007"});
    QStringList seen;
    for (const QList<QVariant>& change : changes)
        seen << change.at(0).toString();
    // What a change handler sees: 0, 00, 007, then 7 from the release.
    QCOMPARE(seen, (QStringList{"0", "00", "007", "7"}));

    changes.clear();
    playKeys(edit, {"type:."});
    // One change only: "7." is left alone by the release, so a change handler is not called a
    // second time.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.last().at(0).toString(), local("7."));

    changes.clear();
    playKeys(edit, {"key:Left", "key:Right"}); // releases that change nothing
    QCOMPARE(changes.size(), 0);
}

void TestNumericEntry::pastedNonNumberGivesTheDefaultReport_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reports"); // one for every key released
    // Shift and Insert are two keys, so two releases each find "abc" and report it.
    QTest::newRow("Shift+Insert") << QStringList{"paste:abc"} << "abc" << 2;
    // A paste from the menu releases no key, so nothing is checked until the key that follows.
    QTest::newRow("menu paste, then a key")
        << QStringList{"menupaste:1-2", "key:End"} << "1-2" << 1;
    QTest::newRow("menu paste, then Backspace")
        << QStringList{"menupaste:x5", "key:Backspace"} << "x5" << 1;
    QTest::newRow("other separator")
        << QStringList{"menupaste:" + local("1~5"), "key:Right"} << local("1~5") << 1;
}

void TestNumericEntry::pastedNonNumberGivesTheDefaultReport()
{
    QFETCH(QStringList, script);
    QFETCH(QString, text);
    QFETCH(int, reports);
    QLineEdit* edit = freshField(6);
    playKeys(edit, script);
    QCOMPARE(edit->text(), text);
    const QString report = QStringLiteral("'%1' is not a valid floating point value").arg(text);
    // This constructor makes a list of as many equal reports as the row asks for, so count and
    // wording are checked together.
    QCOMPARE(reports_, QStringList(reports, report));
    // The field goes on working once the text is a number again.
    edit->clear();
    playKeys(edit, {"type:2.5"});
    QCOMPARE(edit->text(), local("2.5"));
    // The count is unchanged, so neither emptying the field nor typing a number adds a report.
    QCOMPARE(reports_.size(), reports);
}

// Line edits need a full QApplication, which this macro creates.
QTEST_MAIN(TestNumericEntry)
#include "tst_numericentry.moc"
