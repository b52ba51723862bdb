#include "calgas760l.h"
#include "ui_calgas760l.h"

TForm10* Form10 = nullptr;

TForm10::TForm10(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm10)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
}

TForm10::~TForm10() { delete ui; }
