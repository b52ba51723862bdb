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
    const QPalette system = QApplication::palette(control);
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, marked ? markColour : system.color(QPalette::Base));
    // A pick-only combo box shows its selection on a face painted in the
    // button colour (Fusion), or, while it has the focus, in the highlight
    // colour (the Windows style, where a changed speed or parity keeps the
    // focus): both have to turn yellow, the text on it black.
    auto* combo = qobject_cast<QComboBox*>(control);
    if (combo != nullptr && !combo->isEditable()) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Button, marked ? markColour : system.color(group, QPalette::Button));
            palette.setColor(group, QPalette::Highlight,
                             marked ? markColour : system.color(group, QPalette::Highlight));
            palette.setColor(group, QPalette::HighlightedText,
                             marked ? system.color(group, QPalette::Text)
                                    : system.color(group, QPalette::HighlightedText));
        }
    }
    control->setPalette(palette);
}

bool hasChangeMark(const QWidget* control)
{
    return control->palette().color(QPalette::Base) == markColour;
}
