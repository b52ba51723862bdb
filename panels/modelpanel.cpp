#include "modelpanel.h"

#include "configuration.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "marking.h"
#include "registers.h"
#include "seams.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString speedText(int code)
{
    const int baud = baudForSpeedCode(code);
    return baud == 0 ? QString() : QString::number(baud);
}

QString parityText(int code)
{
    switch (code) {
    case 4: return QStringLiteral("нет");
    case 5: return QStringLiteral("нечетн");
    case 6: return QStringLiteral("четн");
    default: return QString();
    }
}

void showInLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    if (label->property("autoSize").toBool())
        label->adjustSize();
}

void markChanged(bool& flag, QLineEdit* field, QPushButton* rec)
{
    flag = true;
    rec->setEnabled(true);
    setChangeMark(field, true);
}

void clearChanged(bool& flag, QLineEdit* field, QPushButton* rec)
{
    setChangeMark(field, false);
    flag = false;
    rec->setEnabled(false);
}

bool writeMarkedValues(std::uint8_t address, Model model, double range, const ConfigFields& fields)
{
    std::vector<ConfigValue> values;
    for (std::size_t i = 0; i < fields.field.size(); ++i) {
        const bool* marked = fields.marked[i];
        const QLineEdit* field = fields.field[i];
        values.push_back({kConfigFields[i], [marked] { return *marked; },
                          [field] { return StrToFloat(field->text()); }});
    }
    return !writeConfigValues(address, model, range, values).refused;
}

ModelPanel::ModelPanel(QWidget* parent) : FormWindow(parent) {}

void ModelPanel::FormClose()
{
    enableOpener();
    ClosePort();
}

void ModelPanel::closeEvent(QCloseEvent* event)
{
    if (exchanging_) {
        event->ignore();
        return;
    }
    FormWindow::closeEvent(event);
}
