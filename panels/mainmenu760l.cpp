#include "mainmenu760l.h"
#include "ui_mainmenu760l.h"

#include "connect.h"
#include "func.h"

TForm7* Form7 = nullptr;

namespace MainMenu760L {
double diapFloat = 0;
}

TForm7::TForm7(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm7)
{
    ui->setupUi(this);
    applyDesign(Border::Fixed);
}

TForm7::~TForm7() { delete ui; }

void TForm7::FormClose()
{
    Form1->setEnabled(true);
    ClosePort();
}
