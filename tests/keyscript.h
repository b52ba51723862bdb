// Real key and input-method events played into an edit field, the way a
// keyboard, an input method or the mouse would deliver them. A script is a
// list of steps:
//   "type:12,5"      one key click per character (any character: keys that
//                    are not on a US keyboard arrive as their text)
//   "key:Alt+A"      a key click given as a key sequence ("Backspace",
//                    "Ctrl+V", "Shift+Insert", "Alt+-", "Home", "Delete")
//   "altgr:€"        a character typed with AltGr as X11 reports it
//   "ctrlalt:@"      a character typed with AltGr as Ctrl+Alt
//   "ime:é"          text committed by an input method (dead key, Compose)
//   "preedit:´"      a composition shown but not yet committed
//   "hold:Backspace:3" a key held down: its press, three auto-repeats, release
//   "release:Tab"    a key released in the field, pressed elsewhere
//   "clip:9"         the clipboard holding the text
//   "xhold:Backspace:3" the same as X11 delivers it when Qt does not mark the
//                    repeats: every repeat a release and a press at one time
//   "caret:2"        the caret placed with the mouse
//   "select:1:2"     characters selected with the mouse (start, length)
//   "paste:abc"      the clipboard holding the text, then Shift+Insert
//   "menupaste:abc"  the clipboard holding the text, then "Paste" of the menu
#pragma once

#include <QStringList>

class QLineEdit;

void playKeys(QLineEdit* edit, const QStringList& script);
