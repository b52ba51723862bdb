#include "calgas760l.h"
#include "ui_calgas760l.h"

#include "connection.h"
#include "convert.h"
#include "exchange.h"
#include "journal.h"
#include "numericentry.h"
#include "registers.h"
#include "scaling.h"
#include "seams.h"

#include <QPalette>
#include <QTimer>

TForm10* Form10 = nullptr;

namespace {
constexpr int kReadIntervalMs = 2000;
constexpr double kLowestConcentration = 0.05;
// The detector needs the line quiet before the command and time to act on it.
constexpr int kBeforeCount = 50;
constexpr int kBeforeZeroMs = 12;
constexpr int kBeforeSpanMs = 8;
constexpr int kAfterCount = 66;
constexpr int kAfterMs = 10;
} // namespace

EntryVerdict checkConcentration760(const QString& text, double range)
{
    return checkEntry(text, kLowestConcentration, range);
}

ConcentrationTexts760 concentrationTexts760(std::uint16_t word, double range)
{
    const double lel = word / 10.0;
    return {FloatToStr(lel) + QStringLiteral(" %НКПР"), FloatToStrF2(range * lel / 100.0)};
}

std::optional<std::uint16_t> spanWord760(double value, double range)
{
    return perMilleWord(value, range);
}

TForm10::TForm10(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm10)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
    attachDecimalEntry(ui->EditConc);
    keepReadableWhenDisabled(ui->Panel1);

    TimerReadConc = new QTimer(this);
    TimerReadConc->setObjectName(QStringLiteral("TimerReadConc"));
    TimerReadConc->setInterval(kReadIntervalMs);

    connect(TimerReadConc, &QTimer::timeout, this, &TForm10::TimerReadConcTimer);
    connect(ui->ButtonZero, &QPushButton::clicked, this, &TForm10::ButtonZeroClick);
    connect(ui->ButtonConc, &QPushButton::clicked, this, &TForm10::ButtonConcClick);
}

TForm10::~TForm10() { delete ui; }

void TForm10::FormShow() { TimerReadConc->start(); }

void TForm10::hideValues()
{
    ui->Label3->hide();
    ui->LabelConc->hide();
}

void TForm10::TimerReadConcTimer()
{
    guarded([this] {
        // A tick that finds the line busy is skipped.
        BusyScope busy;
        if (!busy)
            return;
        const std::uint8_t address = currentConnection().modbusAddress();
        // No tick may queue up behind this one while it waits for the
        // detector or while a failure message of the port is open.
        TimerReadConc->stop();
        readRegisters(address, m760::ConcWord, 1);
        const bool replied = answered();
        const ConcentrationTexts760 texts =
            concentrationTexts760(replyRegister(0), currentConnection().range760);
        journal::liveReading(texts.vol + QStringLiteral(" / ") + texts.lel,
                             perMilleValue(replyRegister(0), currentConnection().range760), replied);
        if (replied) {
            ui->Label3->setText(texts.lel);
            showReading(ui->LabelConc, texts.vol);
        } else {
            ui->Label3->clear();
            showNoReading(ui->LabelConc);
        }
        ui->Label3->show();
        ui->LabelConc->show();
        if (isVisible())
            TimerReadConc->start();
    });
}

void TForm10::ButtonZeroClick()
{
    guarded([this] {
        BusyScope busy;
        if (!busy)
            return;
        calibrate(caltext::ZeroRunning, m760::ZeroCalibration, kBeforeZeroMs);
    });
}

void TForm10::ButtonConcClick()
{
    guarded([this] {
        // A click while a tick's read lets messages through is dropped.
        if (BusyScope::busy())
            return;
        // The timer keeps running and the entry is checked before the line
        // is taken: while the refusal box is open, the live reading goes on
        // and its next tick shows the values again.
        hideValues();
        const double range = currentConnection().range760;
        std::optional<std::uint16_t> word;
        if (checkConcentration760(ui->EditConc->text(), range) == EntryVerdict::Accepted)
            word = spanWord760(StrToFloat(ui->EditConc->text()), range);
        if (!word) {
            seams::infoBox(
                QStringLiteral("Введите концентрацию правильно (единицы измерения: %об.д.)"));
            return;
        }
        BusyScope busy;
        if (!busy)
            return;
        calibrate(caltext::SpanRunning, *word, kBeforeSpanMs);
    });
}

bool TForm10::calibrate(const QString& waitingText, std::uint16_t command, int beforeMs)
{
    const bool span = waitingText == caltext::SpanRunning;
    const std::uint8_t address = currentConnection().modbusAddress();
    TimerReadConc->stop();
    hideValues();
    setEnabled(false);
    ui->Panel1->setText(waitingText);
    ui->Panel1->show();

    const bool confirmed = runCalibrationCommand(
        ui->Panel1, address, m760::ConcWord, command, {kBeforeCount, beforeMs, kAfterCount, kAfterMs},
        span ? caljournal::Span : caljournal::Zero, span ? ui->EditConc->text() : QString());

    setEnabled(true);
    ui->Panel1->hide();
    TimerReadConc->start();
    return confirmed;
}

void TForm10::FormClose()
{
    TimerReadConc->stop();
    hideValues();
    enableOpener();
}
