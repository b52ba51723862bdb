// The key-press handler of an edit field: every character that is about to
// reach the field by typing passes it first. The handler may replace the
// character, or set it to null to discard it.
#pragma once

#include <functional>

#include <QChar>

class QLineEdit;

using KeyPressHandler = std::function<void(QChar& key)>;

// Routes the characters typed into `edit` through `handler`. One mechanism
// for every filtered field of the tool.
void attachKeyPress(QLineEdit* edit, KeyPressHandler handler);
