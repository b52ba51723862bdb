#include "numericentry.h"

#include "convert.h"
#include "keypress.h"

#include <QLineEdit>
#include <QVariant>

namespace {

const char* const kTypingLimit = "typingLimit";
// What QLineEdit takes for "no limit".
constexpr int kNoLimit = 32767;

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isSeparator(QChar c) { return c == u'.' || c == u','; }

} // namespace

QChar decimalEntryKey(QChar key, const QString& text, int selected, int limit)
{
    const QChar separator = decimalSeparator();
    if (isSeparator(key))
        key = separator;
    else if (!isDigit(key))
        return QChar();
    if (key == separator && text.contains(separator))
        return QChar();
    if (text.size() - selected >= limit)
        return QChar();
    return key;
}

DecimalEntryRelease decimalEntryRelease(const QString& text, int caret, bool backspace)
{
    const QChar separator = decimalSeparator();
    DecimalEntryRelease after{text, caret, QString()};

    if (after.text.startsWith(separator)) {
        after.text.prepend(u'0');
        after.caret = after.text.size();
    }

    // Left alone: a text that ends in its separator (12, waits for the next
    // digit) and one that ends in a zero (1,50 and 0,00 are being typed).
    const int p = after.text.indexOf(separator) + 1;
    if (p != after.text.size() && !after.text.endsWith(u'0')) {
        try {
            const QString general = FloatToStr(StrToFloat(after.text));
            if (general != QStringLiteral("0") && general != after.text) {
                after.text = general;
                after.caret = after.text.size();
            }
        } catch (const ConversionError& e) {
            after.conversionFailure = e.message();
            return after;
        }
    }

    // The field never deletes on Backspace itself (the filter discards the
    // character); the release does it, once.
    if (backspace && after.caret >= 1 && after.caret <= after.text.size())
        after.text.remove(after.caret - 1, 1);

    after.caret = after.text.size();
    return after;
}

int typingLimit(const QLineEdit* edit)
{
    const QVariant limit = edit->property(kTypingLimit);
    return limit.isValid() ? limit.toInt() : edit->maxLength();
}

void attachDecimalEntry(QLineEdit* edit)
{
    // A value read from a detector can be longer than what may be typed
    // (654,69465 in a field of six); cutting it would show another number.
    edit->setProperty(kTypingLimit, edit->maxLength());
    edit->setMaxLength(kNoLimit);
    attachKeyPress(edit, [edit](QChar& key) {
        key = decimalEntryKey(key, edit->text(), edit->selectedText().size(), typingLimit(edit));
    });
    attachKeyUp(edit, [edit](int key) {
        guarded([edit, key] {
            const int caret =
                edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            const DecimalEntryRelease after =
                decimalEntryRelease(edit->text(), caret, key == Qt::Key_Backspace);
            // Each change fires the field's change handler, as typing does.
            if (after.text != edit->text())
                edit->setText(after.text);
            if (after.failed())
                throw ConversionError(after.conversionFailure);
            edit->setCursorPosition(after.caret);
        });
    });
}
