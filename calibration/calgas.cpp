#include "calgas.h"
#include "ui_calgas.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm6)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
}

TForm6::~TForm6() { delete ui; }
