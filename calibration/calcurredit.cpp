#include "calcurredit.h"
#include "ui_calcurredit.h"

#include "calcurr.h"
#include "connection.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "journal.h"
#include "numericentry.h"
#include "registers.h"
#include "seams.h"


TForm4* Form4 = nullptr;

namespace {
constexpr double kLowestCurrent = 2;
constexpr double kHighestCurrent = 25;
} // namespace

EntryVerdict checkCurrent(const QString& text)
{
    return checkEntry(text, kLowestCurrent, kHighestCurrent);
}

QString currentSavedText(bool echoed)
{
    return echoed ? QStringLiteral("Ток откалиброван, проверьте значение выходного сигнала")
                  : caltext::NoAnswer;
}

TForm4::TForm4(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm4)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
    attachDecimalEntry(ui->EditCurr);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
}

TForm4::~TForm4() { delete ui; }

void TForm4::Button1Click()
{
    bool saved = false;
    guarded([this, &saved] {
        BusyScope busy;
        if (!busy)
            return;
        if (checkCurrent(ui->EditCurr->text()) != EntryVerdict::Accepted) {
            seams::infoBox(QStringLiteral("Введите действительное значение тока правильно"));
            return;
        }
        const std::uint8_t address = currentConnection().modbusAddress();
        const double current = StrToFloat(ui->EditCurr->text());
        const std::uint16_t word = floatToWord(current);
        // The point is the window's caption.
        const QString sent = journal::currentCalibrationSent(windowTitle(), ui->EditCurr->text(), word);
        writeRegister(address, m740::CurrWord, word);
        const bool echoed = echoChecksumMatches();
        journal::currentCalibration(windowTitle(), ui->EditCurr->text(), word, echoed, sent);
        seams::infoBox(currentSavedText(echoed));
        seams::processMessages();
        saved = true;
    });
    if (!saved)
        return;
    // The line is free again: closing writes register 2 := 0 itself.
    close();
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
    Form3->setEnabled(true);
}

void TForm4::FormClose()
{
    guarded([] {
        BusyScope busy;
        if (busy)
            writeRegister(currentConnection().modbusAddress(), m740::ConcWord, 0);
        Form3->setEnabled(true);
    });
}
