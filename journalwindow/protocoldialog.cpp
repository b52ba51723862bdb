/*
 * Makes a protocol from the recorded visit of one detector. loadVisit() reads the visit,
 * cylinders, limits and settings from the journal; propose() derives the points from the ticked
 * cylinders; refresh() computes the protocol through preview() and redraws the table, curve and
 * verdict. make() goes through the same preview() before storing, and the number it gets is what
 * savePdf() needs. filling_ is set while the code itself changes the lists, so that their signals
 * do not start the chain again.
 */
#include "protocoldialog.h"
#include "ui_protocoldialog.h"

#include "platform.h"
#include "protocolpdf.h"
#include "seams.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QListWidgetItem>

namespace {

// The passport is kept apart from the item's text, which also carries the component, the
// concentration and perhaps a reason for refusal.
const int passportRole = Qt::UserRole;

QString within(const std::optional<bool>& w, bool hasLimit)
{
    // The order matters: without a limit there is nothing to compare, whatever `w` holds. An empty
    // `w` beside an existing limit means that the limit could not be applied.
    if (!hasLimit)
        return QStringLiteral("нет предела");
    if (!w)
        return QStringLiteral("неприменим");
    return *w ? QStringLiteral("в пределах") : QStringLiteral("вне предела");
}

QString errorText(const std::optional<records::Errors>& e)
{
    // No errors give an empty cell. The volume part is always shown, the other two only when they
    // have a value.
    if (!e)
        return QString();
    QString t = records::number(e->absoluteVol) + QStringLiteral(" %об.");
    if (e->absoluteLel)
        t += QStringLiteral(" / ") + records::number(*e->absoluteLel, 2) + QStringLiteral(" %НКПР");
    if (e->relative)
        t += QStringLiteral(" / ") + records::number(*e->relative, 1) + QStringLiteral(" %");
    return t;
}

} // namespace

ProtocolDialog::ProtocolDialog(const journal::Location& location, QWidget* parent)
    : QWidget(parent), ui(new Ui::ProtocolDialog), location_(location)
{
    ui->setupUi(this);
    const QStringList titles{"№", "Точка", "Баллон", "До регул.", "После", "Погрешность до", "Погрешность после",
                             "Предел", "До / после"};
    ui->tablePoints->setColumnCount(int(titles.size()));
    ui->tablePoints->setHorizontalHeaderLabels(titles);
    ui->tablePoints->verticalHeader()->hide();
    ui->tablePoints->horizontalHeader()->setStretchLastSection(true);
    const QDateTime now = QDateTime::currentDateTime();
    // The last hour is just a starting value; the span counts only when its box is ticked.
    ui->timeFrom->setDateTime(now.addSecs(-3600));
    ui->timeTo->setDateTime(now);
    ui->timeFrom->setEnabled(false);
    ui->timeTo->setEnabled(false);
    // Filled in before textChanged is connected, so it does not cause a refresh() yet.
    ui->editTechnician->setText(platform::fullName());
    ui->buttonPdf->setEnabled(false);
    connect(ui->checkSpan, &QCheckBox::toggled, ui->timeFrom, &QWidget::setEnabled);
    connect(ui->checkSpan, &QCheckBox::toggled, ui->timeTo, &QWidget::setEnabled);
    connect(ui->buttonLoad, &QPushButton::clicked, this, &ProtocolDialog::loadVisit);
    connect(ui->editSerial, &QLineEdit::returnPressed, this, &ProtocolDialog::loadVisit);
    // itemChanged is emitted for a new text, flag or tooltip as well as for a tick, so filling the
    // list would call propose() again and again without the guard.
    connect(ui->listCylinders, &QListWidget::itemChanged, this, [this] {
        if (!filling_)
            propose();
    });
    // refresh() selects a row itself and would call itself through this signal without the guard.
    connect(ui->tablePoints, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            refresh();
    });
    connect(ui->curve, &CurveView::readingClicked, this, &ProtocolDialog::moveSelectedPoint);
    // Every keystroke here recomputes the protocol. The serial number is not among these fields:
    // it takes effect on Enter or with the load button.
    for (QLineEdit* e : {ui->editTemperature, ui->editPressure, ui->editHumidity, ui->editTechnician,
                         ui->editRegister, ui->editReplaces, ui->editNote})
        connect(e, &QLineEdit::textChanged, this, &ProtocolDialog::refresh);
    connect(ui->buttonMake, &QPushButton::clicked, this, &ProtocolDialog::buttonMakeClick);
    connect(ui->buttonPdf, &QPushButton::clicked, this, &ProtocolDialog::buttonPdfClick);
}

ProtocolDialog::~ProtocolDialog() { delete ui; }

void ProtocolDialog::tell(const QString& text) { seams::errorBox(text); }

void ProtocolDialog::setSerial(const QString& serial)
{
    ui->editSerial->setText(serial);
    // setText() does not emit returnPressed, so the load has to be called for.
    loadVisit();
}

bool ProtocolDialog::loadVisit()
{
    // The store is opened on the first load and kept for later ones, for make() and for the PDF.
    // When opening fails it is dropped, so the next load tries again and make() sees that there is
    // none.
    if (!store_) {
        store_ = std::make_unique<journal::Store>(location_);
        if (!store_->open()) {
            tell(store_->error());
            store_.reset();
            return false;
        }
    }
    records::Books books(store_.get());
    const QString serial = ui->editSerial->text().trimmed();
    QDateTime from, to;
    // Without the tick both times stay invalid, which asks for no particular span. The fields show
    // local time and are converted to UTC for the search.
    if (ui->checkSpan->isChecked()) {
        from = ui->timeFrom->dateTime().toUTC();
        to = ui->timeTo->dateTime().toUTC();
    }
    // The chain stops at the first read that fails, so books.error() tells of that one.
    if (!books.cylinders(&register_) || !books.limits(&limits_) || !books.settings(&settings_)
        || !books.visit(serial, from, to, &visit_)) {
        tell(books.error());
        return false;
    }
    // Shows the span of the visit that was found; ticking the box then starts from these times.
    if (!ui->checkSpan->isChecked() && visit_.from.isValid()) {
        const QSignalBlocker b1(ui->timeFrom), b2(ui->timeTo);
        ui->timeFrom->setDateTime(visit_.from.toLocalTime());
        ui->timeTo->setDateTime(visit_.to.toLocalTime());
    }
    filling_ = true;
    ui->listCylinders->clear();
    for (const records::Cylinder& c : register_) {
        if (c.retired)
            continue;
        auto* item = new QListWidgetItem(QStringLiteral("%1 — %2 %3 %об.%4")
                                             .arg(c.passport, c.component, records::number(c.concentration),
                                                  c.zero ? QStringLiteral(" (нулевой)") : QString()),
                                         ui->listCylinders);
        item->setData(passportRole, c.passport);
        item->setCheckState(Qt::Unchecked);
        const QString why = records::cylinderRefusal(c.passport, {c.concentration, c.expires, c.zero, c.retired},
                                                     QDate::currentDate(), false, visit_.range);
        // A refused cylinder stays in the list with its reason, but disabled, so the user cannot
        // tick it. chooseCylinder() tests the same flag.
        if (!why.isEmpty()) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setToolTip(why);
            item->setText(item->text() + QStringLiteral(" — ") + why);
        }
    }
    // filling_ is a plain flag, not a counter: refresh(), reached through propose() below, sets
    // and clears it itself.
    filling_ = false;
    // The number belonged to the visit shown before. It must be cleared before propose(), because
    // refresh() enables the make button only while there is no number.
    number_.clear();
    ui->labelNumber->clear();
    ui->buttonPdf->setEnabled(false);
    propose();
    return true;
}

QList<records::Cylinder> ProtocolDialog::chosenCylinders() const
{
    QList<records::Cylinder> chosen;
    for (int i = 0; i < ui->listCylinders->count(); ++i) {
        const QListWidgetItem* item = ui->listCylinders->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        // Looked up by passport, since the rows do not match the indexes of register_: if its
        // first cylinder is retired, row 0 of the list is register_[1].
        for (const records::Cylinder& c : register_)
            if (c.passport == item->data(passportRole).toString())
                chosen << c;
    }
    return chosen;
}

bool ProtocolDialog::chooseCylinder(const QString& passport, bool chosen)
{
    for (int i = 0; i < ui->listCylinders->count(); ++i) {
        QListWidgetItem* item = ui->listCylinders->item(i);
        if (item->data(passportRole).toString() != passport)
            continue;
        // Also false when the call is to untick a refused cylinder.
        if (!(item->flags() & Qt::ItemIsEnabled))
            return false;
        // A changed tick emits itemChanged, which runs propose(), so points() is already up to
        // date on return.
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        return true;
    }
    return false;
}

void ProtocolDialog::propose()
{
    // The points are made anew, so any readings chosen by hand are lost whenever a cylinder is
    // ticked or unticked.
    points_ = records::proposePoints(visit_, chosenCylinders());
    refresh();
}

void ProtocolDialog::selectPoint(int row) { ui->tablePoints->selectRow(row); }

void ProtocolDialog::moveSelectedPoint(int index)
{
    const int row = ui->tablePoints->currentRow();
    // currentRow() is -1 when nothing is selected. The index must be one of visit_.readings, as
    // the table and curve use it to look the reading up.
    if (row < 0 || row >= points_.size() || index < 0 || index >= visit_.readings.size())
        return;
    records::Point& p = points_[row];
    // A check point has one reading: found and left alike.
    if (ui->radioFound->isChecked() || p.type == records::PointType::Check) {
        // With reading 12 clicked, a check point gets found = left = 12 whichever button is on;
        // another point changes only the chosen side.
        p.found = index;
        p.foundByHand = true;
    }
    if (ui->radioLeft->isChecked() || p.type == records::PointType::Check) {
        p.left = index;
        p.leftByHand = true;
    }
    refresh();
}

bool ProtocolDialog::preview(records::Protocol* protocol, QString* refusal) const
{
    // Built from the fields and members without changing them, so refresh() can call this at every
    // keystroke and make() gets what the same input shows on the screen.
    records::ProtocolInput input;
    input.date = QDate::currentDate();
    input.cylinders = register_;
    input.limits = limits_;
    input.intervalMonths = settings_.intervalFor(visit_.serial);
    input.programVersion = journal::Store::programVersion();
    input.conditions.organisation = settings_.organisation;
    input.conditions.technician = ui->editTechnician->text().trimmed();
    input.conditions.registerEntry = ui->editRegister->text().trimmed();
    input.conditions.note = ui->editNote->text().trimmed();
    input.conditions.replaces = ui->editReplaces->text().trimmed();
    const struct
    {
        QLineEdit* edit;
        std::optional<double>* value;
        const char* name;
    } numbers[] = {{ui->editTemperature, &input.conditions.temperature, "Температура"},
                   {ui->editPressure, &input.conditions.pressure, "Давление"},
                   {ui->editHumidity, &input.conditions.humidity, "Влажность"}};
    for (const auto& n : numbers) {
        // A blank field is allowed and leaves its condition without a value; a text that is not a
        // number refuses the protocol.
        if (n.edit->text().trimmed().isEmpty())
            continue;
        *n.value = records::typedNumber(n.edit->text());
        if (!*n.value) {
            *refusal = QStringLiteral("%1: «%2» — не число").arg(QString::fromUtf8(n.name), n.edit->text());
            return false;
        }
    }
    // The hint to tick cylinders is given only when there are readings to use. A visit without any
    // goes on to makeProtocol().
    if (points_.isEmpty() && !visit_.readings.isEmpty()) {
        *refusal = QStringLiteral("Отметьте поданные баллоны");
        return false;
    }
    return records::makeProtocol(visit_, points_, input, protocol, refusal);
}

void ProtocolDialog::refresh()
{
    filling_ = true;
    // The selection is kept across the rebuild. Without one, -1 becomes 0 and the first point is
    // selected.
    const int selected = std::max(0, ui->tablePoints->currentRow());
    records::Protocol protocol;
    QString refusal;
    const bool ok = preview(&protocol, &refusal);
    ui->tablePoints->setRowCount(int(points_.size()));
    for (int i = 0; i < points_.size(); ++i) {
        const records::Point& p = points_[i];
        // An index outside the readings, such as -1, means that no reading was found for this side
        // of the point.
        const auto reading = [&](int index, bool byHand) {
            if (index < 0 || index >= visit_.readings.size())
                return QStringLiteral("не установилось");
            return records::number(visit_.readings[index].value) + QStringLiteral(" %об.")
                   + (byHand ? QStringLiteral(" (вручную)") : QString());
        };
        QStringList cells{QString::number(i + 1), records::pointTypeText(p.type), p.passport,
                          reading(p.found, p.foundByHand), reading(p.left, p.leftByHand)};
        // Results belong to the points by position. When the protocol is refused these four cells
        // are missing and only the first five are filled.
        if (ok && i < protocol.points.size()) {
            const records::PointResult& r = protocol.points[i];
            cells << errorText(r.foundErrors) << errorText(r.leftErrors)
                  << (r.limit ? records::describeLimit(*r.limit) : QStringLiteral("—"))
                  << within(r.foundWithin, bool(r.limit)) + QStringLiteral(" / ") + within(r.leftWithin, bool(r.limit));
        }
        // value(c) returns an empty string past the end of the list, so columns 5 to 8 are blanked
        // when there are no results.
        for (int c = 0; c < ui->tablePoints->columnCount(); ++c)
            ui->tablePoints->setItem(i, c, new QTableWidgetItem(cells.value(c)));
    }
    if (selected < points_.size())
        ui->tablePoints->selectRow(selected);
    ui->tablePoints->resizeColumnsToContents();
    // Comes after selectRow(), so that the curve is given the row selected now.
    ui->curve->setCurve(visit_.readings, points_, ui->tablePoints->currentRow());
    if (ok) {
        QString text = QStringLiteral("Заключение: %1. Следующая проверка: до %2.")
                           .arg(records::verdictText(protocol.verdict),
                                protocol.nextDue.toString(QStringLiteral("dd.MM.yyyy")));
        if (protocol.asFoundFailed)
            text += QStringLiteral(" До регулировки погрешность выходила за предел.");
        ui->labelVerdict->setText(text);
    } else {
        ui->labelVerdict->setText(refusal);
    }
    // Once a protocol is stored the button stays off, however the fields change, until loadVisit()
    // clears the number.
    ui->buttonMake->setEnabled(ok && number_.isEmpty());
    filling_ = false;
}

QString ProtocolDialog::make()
{
    records::Protocol protocol;
    QString refusal;
    // Without a store preview() is not run and the refusal stays empty, which is how the message
    // below tells the two cases apart.
    if (!store_ || !preview(&protocol, &refusal)) {
        tell(refusal.isEmpty() ? QStringLiteral("Журнал не открыт") : refusal);
        return QString();
    }
    records::Books books(store_.get());
    if (!books.storeProtocol(&protocol)) {
        tell(QStringLiteral("Протокол не сохранён: %1").arg(books.error()));
        return QString();
    }
    // storeProtocol() gets the protocol by pointer, and its number is read only after that has
    // succeeded.
    number_ = protocol.number;
    ui->labelNumber->setText(QStringLiteral("Протокол № %1 сохранён в журнале").arg(number_));
    ui->buttonMake->setEnabled(false);
    ui->buttonPdf->setEnabled(true);
    // Emitted last, so that whoever listens finds storedNumber() and the buttons already set.
    emit stored(number_);
    return number_;
}

bool ProtocolDialog::savePdf(const QString& file)
{
    QString error;
    // The PDF is made from the stored protocol by its number, so fields edited after make() do not
    // get into it. An empty error means that one of the first two tests failed: there is no
    // protocol yet.
    if (number_.isEmpty() || !store_ || !writeProtocolPdf(*store_, number_, file, &error)) {
        tell(QStringLiteral("PDF не сохранён: %1").arg(error.isEmpty() ? QStringLiteral("протокол не составлен") : error));
        return false;
    }
    return true;
}

void ProtocolDialog::buttonMakeClick() { make(); }

void ProtocolDialog::buttonPdfClick()
{
    // For number "7" the suggested name is "protocol-7.pdf". A cancelled dialog returns an empty
    // name and nothing is written.
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить протокол"),
                                                      QStringLiteral("protocol-%1.pdf").arg(number_),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!file.isEmpty())
        savePdf(file);
}
