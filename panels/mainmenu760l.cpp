#include "mainmenu760l.h"
#include "ui_mainmenu760l.h"

#include "calgas760l.h"
#include "connection.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "mbachange.h"
#include "numericentry.h"
#include "registers.h"
#include "scaling.h"
#include "seams.h"

#include <QScopedValueRollback>

TForm7* Form7 = nullptr;

namespace MainMenu760L {

double& diapFloat = currentConnection().range760;
bool DiapCH = false, Limit1CH = false, Limit2CH = false, MagCalCH = false;

void ReadMBA()
{
    Ui::TForm7* ui = Form7->ui;
    readRegisters(currentConnection().modbusAddress(), m760::MBAWord, 1);
    const InterfaceWord word = splitInterfaceWord(bufR[3], bufR[4]);
    showInLabel(ui->LabelMBA, QString::number(word.address));
    // This panel shows no parity.
    const QString speed = speedText(word.speedCode);
    if (!speed.isEmpty())
        showInLabel(ui->LabelSpeed, speed);
}

void ReadDiap()
{
    Ui::TForm7* ui = Form7->ui;
    readRegisters(currentConnection().modbusAddress(), m760::diapWord, 1);
    diapFloat = replyRegister(0) / 100.0;
    ui->EditDiapH->setText(FloatToStr(diapFloat));
    clearChanged(DiapCH, ui->EditDiapH, ui->ButtonRec);
}

void ReadLimitMag()
{
    Ui::TForm7* ui = Form7->ui;
    // Registers 9, 10, 11: thresholds 1, 2, magnetic-calibration
    // concentration, each in per-mille of the range ReadDiap read.
    readRegisters(currentConnection().modbusAddress(), m760::Limit1, 3);
    ui->EditMagCal->setText(FloatToStrF2(perMilleValue(replyRegister(2), diapFloat)));
    ui->EditLimit1->setText(FloatToStrF2(perMilleValue(replyRegister(0), diapFloat)));
    ui->EditLimit2->setText(FloatToStrF2(perMilleValue(replyRegister(1), diapFloat)));
    clearChanged(Limit1CH, ui->EditLimit1, ui->ButtonRec);
    clearChanged(Limit2CH, ui->EditLimit2, ui->ButtonRec);
    clearChanged(MagCalCH, ui->EditMagCal, ui->ButtonRec);
}

} // namespace MainMenu760L

using namespace MainMenu760L;

TForm7::TForm7(QWidget* parent) : ModelPanel(parent), ui(new Ui::TForm7)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);

    for (QLineEdit* edit : {ui->EditDiapH, ui->EditLimit1, ui->EditLimit2, ui->EditMagCal})
        attachDecimalEntry(edit);
    connect(ui->EditDiapH, &QLineEdit::textChanged, this, &TForm7::EditDiapHChange);
    connect(ui->EditLimit1, &QLineEdit::textChanged, this, &TForm7::EditLimit1Change);
    connect(ui->EditLimit2, &QLineEdit::textChanged, this, &TForm7::EditLimit2Change);
    connect(ui->EditMagCal, &QLineEdit::textChanged, this, &TForm7::EditMagCalChange);
    connect(ui->ButtonRec, &QPushButton::clicked, this, &TForm7::ButtonRecClick);
    connect(ui->ButtonMBACH, &QPushButton::clicked, this, &TForm7::ButtonMBACHClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm7::Button1Click);
    connect(ui->ButtonCalCurr, &QPushButton::clicked, this, &TForm7::ButtonCalCurrClick);
}

TForm7::~TForm7() { delete ui; }

void TForm7::FormShow()
{
    BusyScope busy;
    if (!busy)
        return;
    const QScopedValueRollback<bool> own(exchanging_, true);
    // The identification reply is still in bufR; the reads below overwrite it.
    const std::uint16_t hi = replyRegister(m760::numHi - ident::FirstRegister);
    const std::uint16_t lo = replyRegister(m760::numLo - ident::FirstRegister);
    showInLabel(ui->Labelnum, serialNumberText(hi, lo));

    ReadMBA();
    ReadDiap(); // before the per-mille values, which are scaled with it
    ReadLimitMag();
    DiapCH = false;
    Limit1CH = false;
    Limit2CH = false;
    MagCalCH = false;
}

void TForm7::EditDiapHChange() { markChanged(DiapCH, ui->EditDiapH, ui->ButtonRec); }

void TForm7::EditLimit1Change() { markChanged(Limit1CH, ui->EditLimit1, ui->ButtonRec); }

void TForm7::EditLimit2Change() { markChanged(Limit2CH, ui->EditLimit2, ui->ButtonRec); }

void TForm7::EditMagCalChange() { markChanged(MagCalCH, ui->EditMagCal, ui->ButtonRec); }

void TForm7::ButtonRecClick()
{
    guarded([this] {
        BusyScope busy;
        if (!busy)
            return;
        const QScopedValueRollback<bool> own(exchanging_, true);
        const auto x100 = [](double v) { return hundredthsWord(v); };
        // Per-mille of the range the detector held before this press, even
        // when the same press writes a new range first.
        const double range = diapFloat;
        const auto perMille = [range](double v) { return perMilleWord(v, range); };
        const bool written = writeMarkedValues(
            currentConnection().modbusAddress(), {{&DiapCH, ui->EditDiapH, m760::diapWord, x100},
                                     {&Limit1CH, ui->EditLimit1, m760::Limit1, perMille},
                                     {&Limit2CH, ui->EditLimit2, m760::Limit2, perMille},
                                     {&MagCalCH, ui->EditMagCal, m760::MagCal, perMille}});
        if (!written)
            return;
        ReadDiap();
        ReadLimitMag();
    });
}

// The buttons that open another window return at once while an exchange
// lets messages through: the window would open in the middle of it.

void TForm7::ButtonMBACHClick()
{
    if (BusyScope::busy())
        return;
    setEnabled(false);
    Form5->show();
}

void TForm7::Button1Click()
{
    if (BusyScope::busy())
        return;
    Form10->show();
    setEnabled(false);
}

void TForm7::ButtonCalCurrClick()
{
    seams::infoBox(QStringLiteral("Извените, в данной версии ПО калибровка по току не доступна"));
}
