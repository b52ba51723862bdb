#include "mainmenu.h"
#include "ui_mainmenu.h"

#include "connect.h"
#include "func.h"

TForm2* Form2 = nullptr;

namespace MainMenu {
double diapFloat = 0;
}

TForm2::TForm2(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm2)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
}

TForm2::~TForm2() { delete ui; }

void TForm2::FormClose()
{
    Form1->setEnabled(true);
    ClosePort();
}
