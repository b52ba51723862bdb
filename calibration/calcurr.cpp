#include "calcurr.h"
#include "ui_calcurr.h"

#include "calcurredit.h"
#include "connection.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "registers.h"


TForm3* Form3 = nullptr;

QString currentPointCaption(CurrentPoint point)
{
    return point == CurrentPoint::FourMilliamps ? QStringLiteral("Калибровка 4 мА")
                                                : QStringLiteral("Калибровка 20 мА");
}

std::uint16_t twentyMilliampsSetPoint(double range) { return floatToWord(range); }

TForm3::TForm3(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm3)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
}

TForm3::~TForm3() { delete ui; }

void TForm3::enterCurrentCalibration()
{
    guarded([] {
        writeRegister(currentConnection().modbusAddress(), m740::ModeWord, m740::ModeCurrentCalibration);
    });
}

void TForm3::Button1Click()
{
    guarded([this] {
        // Opening a point while the detector is still being put into
        // calibration would let "Сохранить" race that write.
        BusyScope busy;
        if (!busy)
            return;
        openPoint(CurrentPoint::FourMilliamps);
    });
}

void TForm3::Button2Click()
{
    guarded([this] {
        BusyScope busy;
        if (!busy)
            return;
        const std::uint8_t address = currentConnection().modbusAddress();
        openPoint(CurrentPoint::TwentyMilliamps);
        writeRegister(address, m740::ConcWord, twentyMilliampsSetPoint(currentConnection().range740));
    });
}

void TForm3::openPoint(CurrentPoint point)
{
    setEnabled(false);
    Form4->setWindowTitle(currentPointCaption(point));
    Form4->show();
    Form4->raise();
    Form4->activateWindow();
}

void TForm3::FormClose()
{
    guarded([this] {
        BusyScope busy;
        enableOpener();
        if (busy)
            writeRegister(currentConnection().modbusAddress(), m740::ModeWord, m740::ModeNormal);
    });
}
