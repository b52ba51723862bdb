#include "calgas.h"
#include "ui_calgas.h"

#include "connection.h"
#include "convert.h"
#include "exchange.h"
#include "journal.h"
#include "func.h"
#include "numericentry.h"
#include "registers.h"
#include "scaling.h"
#include "seams.h"

#include <QPalette>
#include <QTimer>

#include <optional>

TForm6* Form6 = nullptr;

namespace {
constexpr int kReadIntervalMs = 2000;
constexpr double kLowestConcentration = 0.05;
// The detector needs the line quiet before the command and time to act on it.
constexpr int kBeforeCount = 50;
constexpr int kBeforeMs = 12;
constexpr int kAfterCount = 50;
constexpr int kAfterMs = 10;
} // namespace

EntryVerdict checkConcentration740(const QString& text, double range)
{
    return checkEntry(text, kLowestConcentration, range);
}

QString concentrationText740(std::uint16_t word) { return FloatToStrF2(word / 100.0); }

TForm6::TForm6(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm6)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
    attachDecimalEntry(ui->EditConc);
    keepReadableWhenDisabled(ui->Panel1);

    TimerReadConc = new QTimer(this);
    TimerReadConc->setObjectName(QStringLiteral("TimerReadConc"));
    TimerReadConc->setInterval(kReadIntervalMs);

    connect(TimerReadConc, &QTimer::timeout, this, &TForm6::TimerReadConcTimer);
    connect(ui->ButtonZero, &QPushButton::clicked, this, &TForm6::ButtonZeroClick);
    connect(ui->ButtonConc, &QPushButton::clicked, this, &TForm6::ButtonConcClick);
}

TForm6::~TForm6() { delete ui; }

void TForm6::FormShow() { TimerReadConc->start(); }

void TForm6::TimerReadConcTimer()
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
        readRegisters(address, m740::ConcWord, 1);
        const bool replied = answered();
        const QString shown = concentrationText740(replyRegister(0));
        journal::liveReading(shown, replyRegister(0) / 100.0, replied);
        if (replied)
            showReading(ui->LabelConc, shown);
        else
            showNoReading(ui->LabelConc);
        ui->LabelConc->show();
        if (isVisible())
            TimerReadConc->start();
    });
}

void TForm6::ButtonZeroClick()
{
    guarded([this] {
        BusyScope busy;
        if (!busy)
            return;
        calibrate(caltext::ZeroRunning, m740::ZeroCalibration);
    });
}

void TForm6::ButtonConcClick()
{
    guarded([this] {
        // A click while a tick's read lets messages through is dropped.
        if (BusyScope::busy())
            return;
        // The entry is checked before the line is taken: while the refusal
        // box is open, the live reading goes on.
        std::optional<std::uint16_t> word;
        if (checkConcentration740(ui->EditConc->text(), currentConnection().range740) ==
            EntryVerdict::Accepted)
            word = hundredthsWord(StrToFloat(ui->EditConc->text()));
        if (!word) {
            seams::infoBox(QStringLiteral("Введите концентрацию правильно"));
            return;
        }
        BusyScope busy;
        if (!busy)
            return;
        calibrate(caltext::SpanRunning, *word);
    });
}

bool TForm6::calibrate(const QString& waitingText, std::uint16_t command)
{
    const bool span = waitingText == caltext::SpanRunning;
    const std::uint8_t address = currentConnection().modbusAddress();
    TimerReadConc->stop();
    ui->LabelConc->hide();
    setEnabled(false);
    ui->Panel1->setText(waitingText);
    ui->Panel1->show();

    const bool confirmed = runCalibrationCommand(
        ui->Panel1, address, m740::ConcWord, command, {kBeforeCount, kBeforeMs, kAfterCount, kAfterMs},
        span ? caljournal::Span : caljournal::Zero, span ? ui->EditConc->text() : QString());

    setEnabled(true);
    ui->Panel1->hide();
    TimerReadConc->start();
    return confirmed;
}

void TForm6::FormClose()
{
    enableOpener();
    TimerReadConc->stop();
    ui->LabelConc->hide();
}
