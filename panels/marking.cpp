/*
 * Marks a changed control by painting its palette's Base colour yellow; the colour itself stores
 * the mark, and hasChangeMark finds it by exact comparison.
 */
#include "marking.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

namespace {
const QColor markColour(255, 255, 0);
}

void setChangeMark(QWidget* control, bool marked)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base,
                     marked ? markColour : QApplication::palette(control).color(QPalette::Base));
    control->setPalette(palette);
}

bool hasChangeMark(const QWidget* control)
{
    return control->palette().color(QPalette::Base) == markColour;
}
