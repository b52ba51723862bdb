// Change marking of a panel field or dialog control: yellow while the user's
// change waits to be written, the system window colour otherwise.
#pragma once

class QWidget;

void setChangeMark(QWidget* control, bool marked);
bool hasChangeMark(const QWidget* control);
