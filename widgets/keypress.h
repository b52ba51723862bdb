// The key-press handler of an edit field: every character that is about to
// reach the field by typing passes it first. The handler may replace the
// character, or set it to null to discard it.
//
// Typing means a key press (with or without Shift, Alt or AltGr; Ctrl with a
// letter gives its control character, so Ctrl+C/V/X arrive as 3, 22 and 24,
// Backspace as 8, Enter as 13) and text committed by an input method (dead
// keys, Compose, on-screen and IME keyboards), one character at a time. Keys
// that type nothing (arrows, Home, End, Delete, Tab, Shift+Insert,
// Ctrl+Insert) reach the field as they are, and so does pasting. The field
// takes no text dropped with the mouse.
#pragma once

#include <functional>

#include <QChar>
#include <QString>

class QKeyEvent;
class QLineEdit;

using KeyPressHandler = std::function<void(QChar& key)>;

// Routes the characters typed into `edit` through `handler`. One mechanism
// for every filtered field of the tool.
void attachKeyPress(QLineEdit* edit, KeyPressHandler handler);

// The key-up handler of an edit field: called once for every key released
// while the field has the focus, with the Qt key code. A key held down is
// released once: the repeats of the keyboard's auto-repeat are not releases,
// whether Qt marks them or not. Text committed by an input method counts as
// typed by a key released at once (Qt::Key_unknown). A field with both
// handlers gets its key-up handler attached after its key-press handler.
using KeyUpHandler = std::function<void(int key)>;
void attachKeyUp(QLineEdit* edit, KeyUpHandler handler);

// The characters a key press types, as a key-press handler sees them. Empty
// for a key that types nothing.
QString typedCharacters(const QKeyEvent& event);
