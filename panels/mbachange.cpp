#include "mbachange.h"
#include "ui_mbachange.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm5)
{
    ui->setupUi(this);
    applyDesign(Border::Sizeable);
}

TForm5::~TForm5() { delete ui; }
