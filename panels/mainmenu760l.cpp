#include "mainmenu760l.h"
#include "ui_mainmenu760l.h"

#include "calgas760l.h"
#include "connection.h"
#include "configuration.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "mbachange.h"
#include "numericentry.h"
#include "registers.h"
#include "scaling.h"

#include <QScopedValueRollback>
#include "seams.h"


TForm7* Form7 = nullptr;

namespace MainMenu760L {

double& diapFloat = currentConnection().range760;
bool DiapCH = false, Limit1CH = false, Limit2CH = false, MagCalCH = false;
// The reads of FormShow go into the service journal; those after a write
// are its read-back.
bool atShow = false;

bool diapRead = false;

// The address and speed as the panel shows them after a showing's read.
void recordInterfaceShown(Ui::TForm7* ui, bool replied)
{
    if (!atShow)
        return;
    recordShownRead(QStringLiteral("Адрес"), ui->LabelMBA->text(), replied);
    recordShownRead(QStringLiteral("Скорость"), ui->LabelSpeed->text(), replied);
}

bool ReadMBA()
{
    Ui::TForm7* ui = Form7->ui;
    const InterfaceReading reading = readInterfaceWord(currentConnection().modbusAddress());
    if (!reading.answered) {
        emptyLabels({ui->LabelMBA, ui->LabelSpeed});
        recordInterfaceShown(ui, reading.answered);
        return false;
    }
    const InterfaceWord word = reading.word;
    showInLabel(ui->LabelMBA, QString::number(word.address));
    // This panel shows no parity.
    const QString speed = speedText(word.speedCode);
    if (!speed.isEmpty())
        showInLabel(ui->LabelSpeed, speed);
    recordInterfaceShown(ui, reading.answered);
    return true;
}

bool ReadDiap()
{
    Ui::TForm7* ui = Form7->ui;
    const RangeReading range = readRange(currentConnection().modbusAddress(), Model::M760);
    diapRead = range.answered;
    if (!diapRead) {
        noteRead(ui->EditDiapH, range.word, range.answered, atShow);
        return false;
    }
    diapFloat = range.range();
    ui->EditDiapH->setText(FloatToStr(diapFloat));
    clearChanged(DiapCH, ui->EditDiapH, ui->ButtonRec);
    noteRead(ui->EditDiapH, range.word, range.answered, atShow);
    return true;
}

bool ReadLimitMag()
{
    Ui::TForm7* ui = Form7->ui;
    // Each in per-mille of the range ReadDiap read.
    const LimitsReading read = readLimits(currentConnection().modbusAddress(), Model::M760);
    // Converted with a range the detector did not give, they would be
    // values it did not give either.
    if (!read.answered || !diapRead) {
        noteRead(ui->EditLimit1, read.limit1, false, atShow);
        noteRead(ui->EditLimit2, read.limit2, false, atShow);
        noteRead(ui->EditMagCal, read.magCal, false, atShow);
        return false;
    }
    ui->EditMagCal->setText(FloatToStrF2(perMilleValue(read.magCal, diapFloat)));
    ui->EditLimit1->setText(FloatToStrF2(perMilleValue(read.limit1, diapFloat)));
    ui->EditLimit2->setText(FloatToStrF2(perMilleValue(read.limit2, diapFloat)));
    clearChanged(Limit1CH, ui->EditLimit1, ui->ButtonRec);
    clearChanged(Limit2CH, ui->EditLimit2, ui->ButtonRec);
    clearChanged(MagCalCH, ui->EditMagCal, ui->ButtonRec);
    noteRead(ui->EditLimit1, read.limit1, read.answered, atShow);
    noteRead(ui->EditLimit2, read.limit2, read.answered, atShow);
    noteRead(ui->EditMagCal, read.magCal, read.answered, atShow);
    return true;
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

std::vector<MarkedField> TForm7::configurationFields() const
{
    return {{&DiapCH, ui->EditDiapH},
            {&Limit1CH, ui->EditLimit1},
            {&Limit2CH, ui->EditLimit2},
            {&MagCalCH, ui->EditMagCal}};
}

void TForm7::FormShow()
{
    BusyScope busy;
    if (!busy)
        return;
    // The identification reply is still in bufR; the reads below overwrite it.
    const std::uint16_t hi = replyRegister(m760::numHi - ident::FirstRegister);
    const std::uint16_t lo = replyRegister(m760::numLo - ident::FirstRegister);
    showInLabel(ui->Labelnum, serialNumberText(hi, lo));

    // Nothing of an earlier detector stays, and no range is known until one
    // is read.
    diapFloat = 0;
    diapRead = false;
    const QScopedValueRollback<bool> journalReads(atShow, true);
    readOnShow(configurationFields(), ui->ButtonRec, {ReadMBA, ReadDiap, ReadLimitMag});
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
        // Per-mille of the range the detector held before this press, even
        // when the same press writes a new range first.
        std::vector<WrittenValue> writes;
        const bool written = writeMarkedValues(
            currentConnection().modbusAddress(), Model::M760, diapFloat,
            {{&DiapCH, &Limit1CH, &Limit2CH, &MagCalCH},
             {ui->EditDiapH, ui->EditLimit1, ui->EditLimit2, ui->EditMagCal}},
            &writes);
        if (!written) {
            recordWrites(writes, false);
            return;
        }
        // A value the read-back did not confirm keeps what the user typed
        // and its mark, and "Записать" stays for it.
        readBack(configurationFields(), ui->ButtonRec, {ReadDiap, ReadLimitMag});
        recordWrites(writes, true);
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
