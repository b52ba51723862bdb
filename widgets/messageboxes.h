// The message boxes of the program, installed into the seams at start-up.
#pragma once

#include <QString>

// The error box: caption "Ошибка", an OK button, no icon, no owner window.
void showErrorBox(const QString& text);
// The same box with the reason beneath the message, as its informative text.
void showErrorBoxWithReason(const QString& text, const QString& reason);
// The information box: the application title as caption, an OK button.
void showInfoBox(const QString& text);
// A question: the application title as caption, "Да" and "Нет", "Нет" the
// default; true for "Да". A box closed any other way answers "Нет".
bool showQuestionBox(const QString& text);
// The default error report of a handler ended by a failed conversion: the
// error's message as a sentence under the application title, with the
// error icon.
void showConversionError(const QString& text);

// Routes seams::errorBox, errorBoxWithReason, infoBox, questionBox and
// conversionError to the boxes above.
void installMessageBoxes();

// Closes the boxes that are open, as if the user had pressed OK: each
// handler that waits for one goes on. For the end of the program, which
// must not wait for someone to answer them.
void closeMessageBoxes();
