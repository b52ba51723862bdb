#include "modelpanel.h"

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

QString outOfRangeMessage() { return QStringLiteral("Значение вне допустимого диапазона"); }

bool writeMarkedValues(std::uint8_t address, const std::vector<ConfigValue>& values)
{
    for (const ConfigValue& value : values) {
        if (!*value.marked)
            continue;
        const std::optional<std::uint16_t> word = value.word(StrToFloat(value.field->text()));
        // A value the register cannot hold would arrive wrapped round as
        // another, valid-looking one: never sent.
        if (!word) {
            seams::errorBox(outOfRangeMessage());
            return false;
        }
        writeRegister(address, value.reg, *word);
        seams::sleep(kConfigWriteWaitMs);
    }
    return true;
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
