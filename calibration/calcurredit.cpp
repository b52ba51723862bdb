#include "calcurredit.h"
#include "ui_calcurredit.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm4)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
}

TForm4::~TForm4() { delete ui; }
