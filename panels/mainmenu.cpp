/*
 * Fills the model 740 panel from the detector and writes back the fields the user edited. Showing
 * the panel takes the serial number from the identification reply, then runs the three read
 * functions, which keep raw words and scaled values in namespace variables and put them on the
 * widgets through Form2, so Form2 must be set before they are called. Editing a field raises its
 * change flag; the record button writes the flagged fields and reads them back. Detector exchanges
 * run under a BusyScope, and the handlers that only open another window test it first.
 */
#include "mainmenu.h"
#include "ui_mainmenu.h"

#include "calcurr.h"
#include "calgas.h"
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


TForm2* Form2 = nullptr;

namespace MainMenu {

std::int32_t numBGK = 0;
std::uint16_t MBA = 0;
std::uint16_t diapWord = 0;
// A reference is bound once, at static initialization: assigning to it changes the range in that
// connection object directly, and it does not move to another object later.
double& diapFloat = currentConnection().range740;
std::uint16_t MagCal = 0, Limit1 = 0, Limit2 = 0;
double MagCalFLT = 0, Limit1FLT = 0, Limit2FLT = 0;
bool DiapCH = false, Limit1CH = false, Limit2CH = false, MagCalCH = false;
// The reads of FormShow go into the service journal; those after a write
// are its read-back.
bool atShow = false;

// The address, speed and parity as the panel shows them after a showing's read.
void recordInterfaceShown(Ui::TForm2* ui, bool replied)
{
    if (!atShow)
        return;
    // The journal gets the label texts, not the register values, so the labels must be filled or
    // emptied before this is called.
    recordShownRead(QStringLiteral("Адрес"), ui->LabelMBA->text(), replied);
    recordShownRead(QStringLiteral("Скорость"), ui->LabelSpeed->text(), replied);
    recordShownRead(QStringLiteral("Чётность"), ui->LabelPar->text(), replied);
}

bool ReadMBA()
{
    Ui::TForm2* ui = Form2->ui;
    const InterfaceReading reading = readInterfaceWord(currentConnection().modbusAddress());
    if (!reading.answered) {
        emptyLabels({ui->LabelMBA, ui->LabelSpeed, ui->LabelPar});
        recordInterfaceShown(ui, reading.answered);
        return false;
    }
    const InterfaceWord word = reading.word;
    MBA = word.address;
    showInLabel(ui->LabelMBA, QString::number(MBA));
    const QString speed = speedText(word.speedCode);
    if (!speed.isEmpty())
        showInLabel(ui->LabelSpeed, speed);
    const QString parity = parityText(word.parityCode);
    if (!parity.isEmpty())
        showInLabel(ui->LabelPar, parity);
    recordInterfaceShown(ui, reading.answered);
    return true;
}

bool ReadDiap()
{
    Ui::TForm2* ui = Form2->ui;
    const RangeReading range = readRange(currentConnection().modbusAddress(), Model::M740);
    if (!range.answered) {
        noteRead(ui->EditDiapH, range.word, range.answered, atShow);
        return false;
    }
    diapWord = range.word;
    // The word counts hundredths: 440 becomes 4.4.
    diapFloat = diapWord / 100.0;
    ui->EditDiapH->setText(FloatToStr(diapFloat));
    // Must follow setText: a text that differs emits textChanged, which runs EditDiapHChange and
    // marks the field as if the user had typed it.
    clearChanged(DiapCH, ui->EditDiapH, ui->ButtonRec);
    noteRead(ui->EditDiapH, range.word, range.answered, atShow);
    return true;
}

bool ReadLimitMag()
{
    Ui::TForm2* ui = Form2->ui;
    // One reply carries all three values, so they are taken over together or not at all.
    const LimitsReading read = readLimits(currentConnection().modbusAddress(), Model::M740);
    if (!read.answered) {
        noteRead(ui->EditLimit1, read.limit1, read.answered, atShow);
        noteRead(ui->EditLimit2, read.limit2, read.answered, atShow);
        noteRead(ui->EditMagCal, read.magCal, read.answered, atShow);
        return false;
    }
    MagCal = read.magCal;
    // Hundredths again, whatever the range: 250 becomes 2.5, and ReadDiap need not have succeeded
    // first.
    MagCalFLT = MagCal / 100.0;
    ui->EditMagCal->setText(FloatToStr(MagCalFLT));
    Limit1 = read.limit1;
    Limit1FLT = Limit1 / 100.0;
    ui->EditLimit1->setText(FloatToStr(Limit1FLT));
    Limit2 = read.limit2;
    Limit2FLT = Limit2 / 100.0;
    ui->EditLimit2->setText(FloatToStr(Limit2FLT));
    // The marks are cleared only after all three setText calls, since each of those can set a mark
    // through its change handler.
    clearChanged(Limit1CH, ui->EditLimit1, ui->ButtonRec);
    clearChanged(Limit2CH, ui->EditLimit2, ui->ButtonRec);
    clearChanged(MagCalCH, ui->EditMagCal, ui->ButtonRec);
    noteRead(ui->EditLimit1, read.limit1, read.answered, atShow);
    noteRead(ui->EditLimit2, read.limit2, read.answered, atShow);
    noteRead(ui->EditMagCal, read.magCal, read.answered, atShow);
    return true;
}

} // namespace MainMenu

using namespace MainMenu;

TForm2::TForm2(QWidget* parent) : ModelPanel(parent), ui(new Ui::TForm2)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);

    for (QLineEdit* edit : {ui->EditDiapH, ui->EditLimit1, ui->EditLimit2, ui->EditMagCal})
        attachDecimalEntry(edit);
    connect(ui->EditDiapH, &QLineEdit::textChanged, this, &TForm2::EditDiapHChange);
    connect(ui->EditLimit1, &QLineEdit::textChanged, this, &TForm2::EditLimit1Change);
    connect(ui->EditLimit2, &QLineEdit::textChanged, this, &TForm2::EditLimit2Change);
    connect(ui->EditMagCal, &QLineEdit::textChanged, this, &TForm2::EditMagCalChange);
    connect(ui->ButtonRec, &QPushButton::clicked, this, &TForm2::ButtonRecClick);
    connect(ui->ButtonChangeMBA, &QPushButton::clicked, this, &TForm2::ButtonChangeMBAClick);
    connect(ui->ButtonGasCal, &QPushButton::clicked, this, &TForm2::ButtonGasCalClick);
    connect(ui->ButtonCalCur, &QPushButton::clicked, this, &TForm2::ButtonCalCurClick);

    FormCreate();
}

TForm2::~TForm2() { delete ui; }

// The entries point at the namespace flags and this panel's own widgets, so the list must not
// outlive the panel.
std::vector<MarkedField> TForm2::configurationFields() const
{
    return {{&DiapCH, ui->EditDiapH},
            {&Limit1CH, ui->EditLimit1},
            {&Limit2CH, ui->EditLimit2},
            {&MagCalCH, ui->EditMagCal}};
}

void TForm2::FormShow()
{
    // Held to the end of the function, so it spans all the reads. If an exchange is already
    // running, the panel appears without reading anything.
    BusyScope busy;
    if (!busy)
        return;
    // The identification reply is still in bufR; the reads below overwrite it.
    const std::uint16_t lo = replyRegister(m740::numLo - ident::FirstRegister);
    const std::uint16_t hi = replyRegister(m740::numHi - ident::FirstRegister);
    // The high word is widened to unsigned before the shift, because a word of 0x8000 or more
    // would not fit a signed int. With hi = 1 and lo = 2 the number is 65538.
    numBGK = static_cast<std::int32_t>((static_cast<std::uint32_t>(hi) << 16) | lo);
    showInLabel(ui->LabelNum, serialNumberText(hi, lo));

    // Nothing of an earlier detector stays, and no range is known until one
    // is read.
    diapFloat = 0;
    // Put back on every way out, so the read-back after a later write finds atShow false and is
    // not taken for a showing.
    const QScopedValueRollback<bool> journalReads(atShow, true);
    readOnShow(configurationFields(), ui->ButtonRec, {ReadMBA, ReadDiap, ReadLimitMag});
}

void TForm2::EditDiapHChange() { markChanged(DiapCH, ui->EditDiapH, ui->ButtonRec); }

void TForm2::EditLimit1Change() { markChanged(Limit1CH, ui->EditLimit1, ui->ButtonRec); }

void TForm2::EditLimit2Change() { markChanged(Limit2CH, ui->EditLimit2, ui->ButtonRec); }

void TForm2::EditMagCalChange() { markChanged(MagCalCH, ui->EditMagCal, ui->ButtonRec); }

void TForm2::ButtonRecClick()
{
    guarded([this] {
        // Taken inside the lambda so that the write and its read-back form one held exchange; the
        // returns below leave only the lambda.
        BusyScope busy;
        if (!busy)
            return;
        std::vector<WrittenValue> writes;
        // Flags and fields are paired by position, so both lists must keep the same order.
        // diapFloat is the range from the last successful ReadDiap, or 0 if none has succeeded
        // since the panel was shown; a new range typed by the user reaches it only through the
        // read-back.
        const bool written = writeMarkedValues(
            currentConnection().modbusAddress(), Model::M740, diapFloat,
            {{&DiapCH, &Limit1CH, &Limit2CH, &MagCalCH},
             {ui->EditDiapH, ui->EditLimit1, ui->EditLimit2, ui->EditMagCal}},
            &writes);
        if (!written) {
            // After a failed write nothing is read back, so this handler leaves the typed texts as
            // they are.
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
// lets messages through: the window would open in the middle of it. The
// current calibration's chooser is opened with the line held, for the
// request that follows.

void TForm2::ButtonChangeMBAClick()
{
    // Only tests for a running exchange and does not hold the line itself.
    if (BusyScope::busy())
        return;
    Form5->show();
    setEnabled(false);
}

void TForm2::ButtonGasCalClick()
{
    if (BusyScope::busy())
        return;
    setEnabled(false);
    Form6->show();
}

void TForm2::ButtonCalCurClick()
{
    // Lives until the handler returns, so it also covers enterCurrentCalibration; the panel is
    // disabled before that call, which keeps its buttons from being pressed meanwhile.
    BusyScope busy;
    if (!busy)
        return;
    Form3->show();
    setEnabled(false);
    Form3->enterCurrentCalibration();
}
