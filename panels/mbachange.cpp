#include "mbachange.h"
#include "ui_mbachange.h"

#include "connection.h"
#include "convert.h"
#include "exchange.h"
#include "journal.h"
#include "keypress.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "marking.h"
#include "registers.h"
#include "seams.h"


TForm5* Form5 = nullptr;

namespace MBAChange {
bool MBACh = false;
bool SpeedCh = false;
bool ParCh = false;
int newMBA = 0;
int NewSpeed = 0;
} // namespace MBAChange

using namespace MBAChange;

namespace {

constexpr QChar kBackspace(8);

// An item of the connection window's list where the dialog's list has the same entries in the
// same order; none where the dialog's list is shorter (115200 has no code).
int itemWithin(int item, int count) { return item >= 0 && item < count ? item : -1; }

} // namespace

bool mbaChangeKeyPasses(QChar key) { return key == kBackspace || (key >= u'0' && key <= u'9'); }

SaveRefusal saveRefusal(const QString& addressText, bool changed, int speedItem, int parityItem)
{
    switch (checkAddress(addressText).verdict) {
    case AddressVerdict::Empty: return SaveRefusal::EmptyAddress;
    case AddressVerdict::OutOfRange: return SaveRefusal::BadAddress;
    case AddressVerdict::Valid: break;
    }
    if (!changed)
        return SaveRefusal::NothingChanged;
    // A speed code 0 or a parity code outside 4..6 would leave the detector where no one can
    // reach it.
    if (speedCodeForItem(speedItem) == 0)
        return SaveRefusal::NoSpeed;
    if (parityCodeForItem(parityItem) == 0)
        return SaveRefusal::NoParity;
    return SaveRefusal::None;
}

QString refusalMessage(SaveRefusal refusal)
{
    switch (refusal) {
    case SaveRefusal::EmptyAddress: return QStringLiteral("Введите Modbus адрес");
    case SaveRefusal::BadAddress: return QStringLiteral("Неправильно введен Modbus адрес");
    case SaveRefusal::NoSpeed: return QStringLiteral("Выберите скорость");
    case SaveRefusal::NoParity: return QStringLiteral("Выберите паритет");
    case SaveRefusal::NothingChanged:
    case SaveRefusal::None: break;
    }
    return QString();
}

bool refusalIsInformation(SaveRefusal refusal) { return refusal == SaveRefusal::EmptyAddress; }

std::uint16_t newInterfaceWord(int address, int speedItem, int parityItem)
{
    InterfaceWord word;
    word.address = static_cast<std::uint8_t>(address);
    word.parityCode = static_cast<std::uint8_t>(parityCodeForItem(parityItem));
    word.speedCode = static_cast<std::uint8_t>(speedCodeForItem(speedItem));
    return joinInterfaceWord(word);
}

TForm5::TForm5(QWidget* parent) : FormWindow(parent), ui(new Ui::TForm5)
{
    ui->setupUi(this);
    applyDesign(Border::Sizeable);

    connect(ui->EditMBAChange, &QLineEdit::textChanged, this, [this] { EditMBAChangeChange(); });
    // Only the user's pick counts as a change; a selection made by FormShow does not.
    connect(ui->ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ui->ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ui->Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    attachKeyPress(ui->EditMBAChange, [this](QChar& key) { EditMBAChangeKeyPress(key); });
}

TForm5::~TForm5() { delete ui; }

void TForm5::FormShow()
{
    // Copying the address fires the field's change handler; what follows undoes its marks, so
    // the dialog always opens unchanged.
    ui->EditMBAChange->setText(currentConnection().addressText());
    const PortSettings settings = currentConnection().portSettings();
    ui->ComboBox1->setCurrentIndex(itemWithin(settings.speed, ui->ComboBox1->count()));
    ui->ComboBox2->setCurrentIndex(itemWithin(settings.parity, ui->ComboBox2->count()));
    ui->Button1->setEnabled(false);
    setChangeMark(ui->EditMBAChange, false);
    setChangeMark(ui->ComboBox1, false);
    setChangeMark(ui->ComboBox2, false);
    MBACh = false;
    ParCh = false;
    SpeedCh = false;
}

void TForm5::FormClose()
{
    Form2->setEnabled(true);
    Form7->setEnabled(true);
}

void TForm5::EditMBAChangeChange()
{
    MBACh = true;
    setChangeMark(ui->EditMBAChange, true);
    ui->Button1->setEnabled(true);
}

void TForm5::ComboBox1Change()
{
    SpeedCh = true;
    setChangeMark(ui->ComboBox1, true);
    ui->Button1->setEnabled(true);
}

void TForm5::ComboBox2Change()
{
    ParCh = true;
    setChangeMark(ui->ComboBox2, true);
    ui->Button1->setEnabled(true);
}

void TForm5::EditMBAChangeKeyPress(QChar& key)
{
    if (!mbaChangeKeyPasses(key))
        key = QChar();
}

void TForm5::Button1Click()
{
    guarded([this] { save(); });
}

void TForm5::save()
{
    bool addressChanged = false;
    bool speedChanged = false;
    bool parityChanged = false;
    int parityItem = -1;
    QString speedText;
    QString parityText;
    bool saved = false;
    {
        // A second click delivered while the write lets messages through finds the line busy.
        BusyScope busy;
        if (!busy)
            return;

        const QString addressText = ui->EditMBAChange->text();
        const int speedItem = ui->ComboBox1->currentIndex();
        parityItem = ui->ComboBox2->currentIndex();
        const SaveRefusal refusal =
            saveRefusal(addressText, MBACh || SpeedCh || ParCh, speedItem, parityItem);
        if (refusal == SaveRefusal::NothingChanged)
            return;
        if (refusal != SaveRefusal::None) {
            if (refusalIsInformation(refusal))
                seams::infoBox(refusalMessage(refusal));
            else
                seams::errorBox(refusalMessage(refusal));
            return;
        }

        // What is sent is what the user is told of and what the connection window takes over,
        // even if the controls are touched while the exchange lets messages through.
        newMBA = StrToInt(addressText);
        NewSpeed = speedCodeForItem(speedItem);
        addressChanged = MBACh;
        speedChanged = SpeedCh;
        parityChanged = ParCh;
        speedText = ui->ComboBox1->itemText(speedItem);
        parityText = ui->ComboBox2->itemText(parityItem);

        const std::uint8_t currentAddress = currentConnection().modbusAddress();
        const journal::Context before = journal::currentContext();
        const journal::Context after = journal::lineContext(0, speedItem, parityItem, addressText);
        const std::uint16_t word = newInterfaceWord(newMBA, speedItem, parityItem);
        const QString sent = journal::interfaceChangeSent(before.address, before.speed, before.parity, newMBA,
                                                          after.speed, after.parity, word);
        writeRegister(currentAddress, MBAWord, word);
        saved = echoChecksumMatches();
        journal::interfaceChange(before.address, before.speed, before.parity, newMBA, after.speed,
                                 after.parity, word, saved, sent);
    }
    // The line is free again: a panel does not close while an exchange holds it.

    if (!saved) {
        seams::errorBox(QStringLiteral("Не удалось изменить ModBus адрес,повторите попытку"));
        closeWithPanel();
        return;
    }

    if (addressChanged)
        seams::infoBox(QStringLiteral("Modbus адрес изменен успешно =") + QString::number(newMBA));
    if (speedChanged)
        seams::infoBox(QStringLiteral("Скорость изменена успешно =") + speedText);
    if (parityChanged)
        seams::infoBox(QStringLiteral("Паритет изменен успешно =") + parityText);
    closeWithPanel();
    // The next connection uses what the detector now has.
    Connection& connection = currentConnection();
    connection.setAddressText(QString::number(newMBA));
    connection.setSpeedItem(NewSpeed - 1);
    connection.setParityItem(parityItem);
}

void TForm5::closeWithPanel()
{
    close();
    // The panel's own close gives the connection window back and closes the port.
    for (FormWindow* panel : {static_cast<FormWindow*>(Form2), static_cast<FormWindow*>(Form7)}) {
        if (panel->isVisible()) {
            panel->setEnabled(true);
            panel->close();
        }
    }
}
