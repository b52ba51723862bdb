// The entry rule of every field that takes a decimal quantity: the range,
// thresholds and magnetic-calibration concentration of both panels, the
// measured current and the applied gas concentration of the calibrations.
// The text stays an unsigned decimal number with at most one separator, the
// user's decimal separator, never at the start; the caret stays at the end.
#pragma once

#include <QChar>
#include <QString>

class QLineEdit;

// Makes `edit` follow the decimal entry rule. One implementation for every
// such field; the windows call this once after setupUi. The field's maximum
// length as designed then limits typing only: the field itself no longer
// cuts what the program or the rule puts into it.
void attachDecimalEntry(QLineEdit* edit);
// The typing limit of a field that follows the rule (its designed maximum
// length); the field's own maximum length otherwise.
int typingLimit(const QLineEdit* edit);

// The character filter: what becomes of `key` typed into a field that holds
// `text`, `selected` characters of it selected, at most `limit` characters
// typed. Either separator becomes the user's; a second one, digits aside,
// everything else, and a character without room are discarded (null).
QChar decimalEntryKey(QChar key, const QString& text, int selected = 0, int limit = 32767);

// What the field holds after a key is released.
struct DecimalEntryRelease
{
    QString text;
    int caret = 0;
    // A text that is not a number (pasted): the message of the failed
    // conversion. The text is then left as it stands and the caret where
    // it was.
    QString conversionFailure;
    bool failed() const { return !conversionFailure.isEmpty(); }
};

// The normaliser run on every key release: a leading separator gets its
// zero, the number is re-written in the general format where that cannot
// cut short what is being typed, a released Backspace removes the character
// before `caret` (the start of a selection), and the caret goes to the end.
DecimalEntryRelease decimalEntryRelease(const QString& text, int caret, bool backspace);
