#include "connect.h"
#include "ui_connect.h"

#include "convert.h"
#include "exchange.h"
#include "keypress.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "registers.h"
#include "seams.h"

#include <QCloseEvent>
#include <QCoreApplication>

TForm1* Form1 = nullptr;

namespace {

constexpr QChar kEnter(13);
constexpr QChar kBackspace(8);

// Outer widths of the window with the search panel hidden and shown.
constexpr int kNarrowOuterWidth = 284;
constexpr int kWideOuterWidth = 555;
// Left and right frame of the window as designed.
constexpr int kDesignFrameWidth = 6;

const QString kSearchShow = QStringLiteral("Поиск");
const QString kSearchHide = QStringLiteral("Скрыть поиск");

} // namespace

MbaKeyAction mbaKeyAction(QChar key)
{
    if (key == kEnter)
        return MbaKeyAction::Connect;
    if (key == kBackspace || (key >= u'0' && key <= u'9'))
        return MbaKeyAction::Pass;
    return MbaKeyAction::Discard;
}

AddressCheck checkAddress(const QString& text)
{
    if (text.isEmpty())
        return {AddressVerdict::Empty, 0};
    const int address = StrToInt(text);
    if (address > modbus::MaxAddress || address < modbus::MinAddress)
        return {AddressVerdict::OutOfRange, address};
    return {AddressVerdict::Valid, address};
}

QString addressMessage(AddressVerdict verdict)
{
    switch (verdict) {
    case AddressVerdict::Empty: return QStringLiteral("Введите Modbus адрес");
    case AddressVerdict::OutOfRange: return QStringLiteral("Неправильный Modbus адрес");
    case AddressVerdict::Valid: break;
    }
    return QString();
}

TForm1::TForm1(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm1)
{
    ui->setupUi(this);
    ui->GroupBox2->hide();
    applyDesign(Border::Fixed);
    // The one window with a designed place on the screen.
    move(460, 300);
    // Closing it ends the program, whatever else is open.
    setAttribute(Qt::WA_QuitOnClose, true);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->ButtonSearch, &QPushButton::clicked, this, &TForm1::ButtonSearchClick);
    attachKeyPress(ui->EditMBA, [this](QChar& key) { EditMBAKeyPress(key); });
    ui->EditMBA->installEventFilter(this);

    FormCreate();
}

TForm1::~TForm1() { delete ui; }

PortSettings TForm1::portSettings() const
{
    PortSettings settings;
    settings.port = ui->ComboBoxPort->currentIndex();
    settings.speed = ui->ComboBoxspeed->currentIndex();
    settings.stopBits = ui->ComboBoxbit->currentIndex();
    settings.parity = ui->ComboBoxPar->currentIndex();
    return settings;
}

std::uint8_t TForm1::modbusAddress() const
{
    return static_cast<std::uint8_t>(StrToInt(ui->EditMBA->text()) & 0xFF);
}

QString TForm1::addressText() const { return ui->EditMBA->text(); }

void TForm1::setAddressText(const QString& text) { ui->EditMBA->setText(text); }

void TForm1::setSpeedItem(int item) { ui->ComboBoxspeed->setCurrentIndex(item); }

void TForm1::setParityItem(int item) { ui->ComboBoxPar->setCurrentIndex(item); }

void TForm1::FormCreate() { ui->ComboBoxPort->setCurrentIndex(3); }

void TForm1::FormShow() { Fserch = false; }

void TForm1::Button1Click()
{
    guarded([this] { connectionAttempt(); });
}

void TForm1::ButtonSearchClick()
{
    guarded([this] {
        if (ui->ButtonSearch->text() == kSearchShow) {
            setOuterWidth(kWideOuterWidth);
            ui->ButtonSearch->setText(kSearchHide);
        } else {
            setOuterWidth(kNarrowOuterWidth);
            ui->ButtonSearch->setText(kSearchShow);
        }
    });
}

void TForm1::EditMBAKeyPress(QChar& key)
{
    guarded([this, &key] {
        switch (mbaKeyAction(key)) {
        case MbaKeyAction::Connect:
            // Enter stays in the field unless a panel took over.
            if (connectionAttempt())
                key = QChar();
            break;
        case MbaKeyAction::Pass: break;
        case MbaKeyAction::Discard: key = QChar(); break;
        }
    });
}

bool TForm1::connectionAttempt()
{
    Model model = Model::None;
    {
        // A click or an Enter delivered while an exchange lets messages
        // through finds the line busy and starts nothing. So does one during
        // an address search, which owns the port until its worker ends.
        BusyScope busy;
        if (!busy)
            return false;

        Fserch = false;
        setOuterWidth(kNarrowOuterWidth);
        ui->ButtonSearch->setText(kSearchShow);

        const AddressCheck check = checkAddress(ui->EditMBA->text());
        if (check.verdict != AddressVerdict::Valid) {
            seams::errorBox(addressMessage(check.verdict));
            return false;
        }

        ui->ProgressBar1->setMaximum(10);
        ui->Label5->hide();
        ui->ButtonSearch->hide();
        ui->GroupBox2->show();
        seams::processMessages();
        ui->ProgressBar1->setValue(1);

        Openport(portSettings());
        ui->ProgressBar1->setValue(2);
        if (ExitProcedure) {
            restoreAfterAttempt();
            return false;
        }

        readIdentification(static_cast<std::uint8_t>(check.address));
        ui->ProgressBar1->setValue(3);
        if (ExitProcedure) {
            restoreAfterAttempt();
            return false;
        }

        seams::processMessages();
        ui->ProgressBar1->setValue(7);
        model = identifyModel(bufR);
    }
    // The line is free again before the panel shows: its show handler reads
    // the identification reply and then the detector itself. No messages
    // are processed in between.

    FormWindow* panel = nullptr;
    if (model == Model::M740)
        panel = Form2;
    else if (model == Model::M760)
        panel = Form7;

    if (panel != nullptr) {
        panel->show();
        panel->raise();
        panel->activateWindow();
        // A panel closed while its show handler talked to the detector has
        // already given control back; disabling now would leave no window
        // that takes input.
        if (panel->isVisible())
            setEnabled(false);
        ui->ProgressBar1->setValue(0);
        restoreAfterAttempt();
        return true;
    }

    ui->ProgressBar1->setValue(0);
    restoreAfterAttempt();
    seams::errorBox(
        QStringLiteral("Не удалось подключиться. Проверьте настройки порта и Modbus Адрес"));
    ClosePort();
    return false;
}

void TForm1::restoreAfterAttempt()
{
    ui->GroupBox2->hide();
    ui->ButtonSearch->show();
    ui->Label5->show();
}

void TForm1::setOuterWidth(int width)
{
    // The widths are those of the window as designed, with its 3-pixel
    // frame. Taking off the frame this window manager happens to draw would
    // show a strip of the search panel under a thinner frame and cut off the
    // address field under a thicker one.
    setFixedWidth(width - kDesignFrameWidth);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormWindow::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->EditMBA && event->type() == QEvent::FocusOut)
        EditMBAExit();
    return FormWindow::eventFilter(watched, event);
}
