#include "marking.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QPalette>
#include <QWidget>

namespace {
const QColor markColour(255, 255, 0);
}

void setChangeMark(QWidget* control, bool marked)
{
    const QColor colour =
        marked ? markColour : QApplication::palette(control).color(QPalette::Base);
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colour);
    // A pick-only combo box shows its selection on a face painted in the button colour, not in
    // the base colour of an edit field: that face is what has to turn yellow.
    auto* combo = qobject_cast<QComboBox*>(control);
    if (combo != nullptr && !combo->isEditable())
        palette.setColor(QPalette::Button, colour);
    control->setPalette(palette);
}

bool hasChangeMark(const QWidget* control)
{
    return control->palette().color(QPalette::Base) == markColour;
}
