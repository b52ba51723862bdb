#include "calcurr.h"
#include "ui_calcurr.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm3)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
}

TForm3::~TForm3() { delete ui; }
