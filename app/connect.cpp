#include "connect.h"
#include "ui_connect.h"

#include "connection.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "journal.h"
#include "keypress.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "registers.h"
#include "seams.h"
#include "search.h"
#include "shutdown.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScopedValueRollback>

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
// The caption of ButtonGoSearch is the state of the search.
const QString kGoSearch = QStringLiteral("Начать поиск");
const QString kStopSearch = QStringLiteral("Остановить");

} // namespace

MbaKeyAction mbaKeyAction(QChar key)
{
    if (key == kEnter)
        return MbaKeyAction::Connect;
    if (key == kBackspace || (key >= u'0' && key <= u'9'))
        return MbaKeyAction::Pass;
    return MbaKeyAction::Discard;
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

    connect(ui->ButtonGoSearch, &QPushButton::clicked, this, &TForm1::ButtonGoSearchClick);
    attachKeyPress(ui->EditSearch1, [this](QChar& key) { EditSearch1KeyPress(key); });
    attachKeyPress(ui->EditSearch2, [this](QChar& key) { EditSearch2KeyPress(key); });

    // The current connection follows every change of the address field and
    // the lists, whoever makes it.
    connect(ui->EditMBA, &QLineEdit::textChanged, this, &TForm1::publishConnection);
    for (QComboBox* list : {static_cast<QComboBox*>(ui->ComboBoxPort), ui->ComboBoxspeed,
                            ui->ComboBoxbit, ui->ComboBoxPar})
        connect(list, &QComboBox::currentIndexChanged, this, &TForm1::publishConnection);
    connect(&currentConnection(), &Connection::changed, this, &TForm1::takeConnection);

    FormCreate();
    publishConnection();
}

TForm1::~TForm1()
{
    stopSearchAndWait();
    delete MyThread;
    MyThread = nullptr;
    delete ui;
}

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

void TForm1::publishConnection()
{
    // A control filled from the connection would otherwise hand back what
    // the controls filled after it have not taken yet.
    if (!takingConnection_)
        currentConnection().set(ui->EditMBA->text(), portSettings());
}

void TForm1::takeConnection()
{
    const Connection& connection = currentConnection();
    const PortSettings settings = connection.portSettings();
    {
        const QScopedValueRollback<bool> taking(takingConnection_, true);
        if (ui->EditMBA->text() != connection.addressText())
            ui->EditMBA->setText(connection.addressText());
        ui->ComboBoxPort->setCurrentIndex(settings.port);
        ui->ComboBoxspeed->setCurrentIndex(settings.speed);
        ui->ComboBoxbit->setCurrentIndex(settings.stopBits);
        ui->ComboBoxPar->setCurrentIndex(settings.parity);
    }
    // An item a list does not have leaves it as it was: the connection is
    // what the controls show.
    publishConnection();
}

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
    // The worker of a running search owns the port: it ends first.
    stopSearchAndWait();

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

        journal::clearDetector();
        Openport(portSettings());
        ui->ProgressBar1->setValue(2);
        if (ExitProcedure) {
            journal::connectionAttempt(QString::fromUtf8(journal::noPortText));
            restoreAfterAttempt();
            return false;
        }

        readIdentification(static_cast<std::uint8_t>(check.address));
        ui->ProgressBar1->setValue(3);
        if (ExitProcedure) {
            journal::connectionAttempt(QString::fromUtf8(journal::noReplyText));
            restoreAfterAttempt();
            return false;
        }

        seams::processMessages();
        ui->ProgressBar1->setValue(7);
        model = identifyModel(bufR);
        recordIdentification(model);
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

void TForm1::recordIdentification(Model model)
{
    // The serial number is in the identification reply, as the panel that
    // opens takes it.
    if (model == Model::M740) {
        journal::setDetector(QStringLiteral("740"),
                             serialNumberText(replyRegister(m740::numHi - ident::FirstRegister),
                                              replyRegister(m740::numLo - ident::FirstRegister)));
        journal::connectionAttempt(QStringLiteral("740"));
    } else if (model == Model::M760) {
        journal::setDetector(QStringLiteral("760"),
                             serialNumberText(replyRegister(m760::numHi - ident::FirstRegister),
                                              replyRegister(m760::numLo - ident::FirstRegister)));
        journal::connectionAttempt(QStringLiteral("760"));
    } else {
        journal::connectionAttempt(QString::fromUtf8(journal::noDetectorText));
    }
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
    // A search holds the line until its worker ends: it is stopped and
    // waited for rather than waited out.
    if (isEnabled())
        stopSearchAndWait();
    FormWindow::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TForm1::closeWhenLineFree()
{
    // Asked while a connection attempt talked to the detector: the program
    // ends, in order, also when the attempt has opened a panel meanwhile.
    endProgramInOrder();
}

void TForm1::endSearch() { stopSearchAndWait(); }

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->EditMBA && event->type() == QEvent::FocusOut)
        EditMBAExit();
    return FormWindow::eventFilter(watched, event);
}

void TForm1::ButtonGoSearchClick()
{
    guarded([this] {
        if (ui->ButtonGoSearch->text() == kGoSearch)
            startSearch();
        else
            stopSearch();
    });
}

void TForm1::EditSearch1KeyPress(QChar& key)
{
    if (!searchKeyPasses(key))
        key = QChar();
}

void TForm1::EditSearch2KeyPress(QChar& key)
{
    if (!searchKeyPasses(key))
        key = QChar();
}

void TForm1::startSearch()
{
    // The worker of a stopped search may still be in its last probe; it
    // keeps the port until it has ended.
    if (MyThread != nullptr) {
        MyThread->wait();
        searchEnded(searchId_);
    }
    // A connection attempt in progress lets clicks through while it waits
    // for the detector: it keeps the line.
    if (!BusyScope::tryAcquire())
        return;
    searchHoldsLine_ = true;
    searchStopped_ = false;
    const unsigned search = ++searchId_;

    Fserch = true;
    ui->ButtonGoSearch->setText(kStopSearch);

    delete MyThread;
    MyThread = new TMyThread(ui->EditSearch1->text(), ui->EditSearch2->text(), portSettings());
    // Queued: carried out here, in the order the worker issues them.
    const auto wanted = [this, search] { return searchUpdateWanted(search); };
    connect(
        MyThread, &TMyThread::logCleared, this,
        [this, wanted] {
            if (wanted())
                ui->Memo1->clear();
        },
        Qt::QueuedConnection);
    connect(
        MyThread, &TMyThread::lineAdded, this,
        [this, wanted](const QString& line) {
            if (wanted())
                ui->Memo1->appendPlainText(line);
        },
        Qt::QueuedConnection);
    connect(
        MyThread, &TMyThread::addressFound, this,
        [this, wanted](const QString& address) {
            if (wanted())
                ui->EditMBA->setText(address);
        },
        Qt::QueuedConnection);
    connect(
        MyThread, &TMyThread::rangeRefused, this,
        [wanted](const QString& message) {
            if (wanted())
                seams::infoBox(message);
        },
        Qt::QueuedConnection);
    connect(
        MyThread, &TMyThread::captionReset, this,
        [this, wanted] {
            if (wanted())
                ui->ButtonGoSearch->setText(kGoSearch);
        },
        Qt::QueuedConnection);
    connect(
        MyThread, &QThread::finished, this, [this, search] { searchEnded(search); },
        Qt::QueuedConnection);
    MyThread->start(QThread::NormalPriority);
}

void TForm1::stopSearch()
{
    // What the worker handed over before the stop goes into the window
    // first; it may also show that the search has just ended by itself.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (ui->ButtonGoSearch->text() != kStopSearch)
        return;
    ui->ButtonGoSearch->setText(kGoSearch);
    searchStopped_ = true;
    if (MyThread != nullptr)
        MyThread->requestInterruption();
    ui->Memo1->appendPlainText(searchBlankLine());
    ui->Memo1->appendPlainText(searchStoppedLine());
}

void TForm1::searchEnded(unsigned search)
{
    if (search != searchId_ || !searchHoldsLine_)
        return;
    // finished comes just before the thread itself is done.
    MyThread->wait();
    if (searchStopped_)
        ClosePort();
    searchHoldsLine_ = false;
    BusyScope::release();
}

void TForm1::stopSearchAndWait()
{
    if (MyThread == nullptr || !searchHoldsLine_)
        return;
    if (ui->ButtonGoSearch->text() == kStopSearch)
        stopSearch();
    MyThread->wait();
    searchEnded(searchId_);
}

bool TForm1::searchUpdateWanted(unsigned search) const
{
    return search == searchId_ && !searchStopped_;
}
