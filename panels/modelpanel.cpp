/*
 * Fills the configuration fields from the detector, sends the marked ones back and journals both.
 * The change flags decide what is written, while the text and register word of a field's last read
 * are kept as dynamic properties on the QLineEdit itself. A press of the write button therefore
 * needs a fixed order: writeMarkedValues first, then the read-back, during which noteRead renews
 * those properties, and recordWrites last, which compares them with the words sent.
 */
#include "modelpanel.h"

#include "calentry.h"
#include "configuration.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "journal.h"
#include "marking.h"
#include "registers.h"
#include "seams.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString speedText(int code)
{
    const int baud = baudForSpeedCode(code);
    return baud == 0 ? QString() : QString::number(baud);
}

QString parityText(int code)
{
    switch (code) {
    case 4: return QStringLiteral("нет");
    case 5: return QStringLiteral("нечетн");
    case 6: return QStringLiteral("четн");
    default: return QString();
    }
}

void showInLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    // A label without the autoSize property yields an invalid QVariant, which counts as false, so
    // its size is left alone.
    if (label->property("autoSize").toBool())
        label->adjustSize();
}

void markChanged(bool& flag, QLineEdit* field, QPushButton* rec)
{
    flag = true;
    rec->setEnabled(true);
    setChangeMark(field, true);
}

void clearChanged(bool& flag, QLineEdit* field, QPushButton* rec)
{
    setChangeMark(field, false);
    flag = false;
    // The button goes off whatever the flags of the other fields say, which is why readBack sets
    // it again from all the flags after its reads.
    rec->setEnabled(false);
}

namespace {

// The journal's name of a configuration field: its label on the panels.
QString configFieldName(const QLineEdit* field)
{
    // The lookup goes by the widget's object name, so a field renamed in the form design would be
    // journalled under that raw name.
    const QString name = field->objectName();
    if (name == QLatin1String("EditDiapH"))
        return QStringLiteral("Верхний предел диапазона");
    if (name == QLatin1String("EditLimit1"))
        return QStringLiteral("Порог 1");
    if (name == QLatin1String("EditLimit2"))
        return QStringLiteral("Порог 2");
    if (name == QLatin1String("EditMagCal"))
        return QStringLiteral("Концентрация газа при магнитной калибровке");
    return name;
}

const char* const readTextProperty = "journalReadText";
const char* const readWordProperty = "journalReadWord";

} // namespace

void noteRead(QLineEdit* field, std::uint16_t word, bool replied, bool atShow)
{
    // Without a reply the word becomes an invalid QVariant, so a word from an earlier read cannot
    // later pass as confirmation of a write.
    field->setProperty(readTextProperty, replied ? field->text() : QString::fromUtf8(journal::noReplyText));
    field->setProperty(readWordProperty, replied ? QVariant(int(word)) : QVariant());
    if (atShow)
        journal::configRead(configFieldName(field), field->text(), replied);
}

void recordShownRead(const QString& name, const QString& shown, bool replied)
{
    journal::configRead(name, shown, replied);
}

void recordWrites(const std::vector<WrittenValue>& written, bool readBack)
{
    for (const WrittenValue& w : written) {
        const QVariant word = w.field->property(readWordProperty);
        // An invalid QVariant converts to 0, so without the isValid test a sent word 0 would count
        // as confirmed when the read-back got no reply. With a reply, sent 500 and read 500 is
        // confirmed, sent 500 and read 499 is not.
        const bool confirmed = readBack && word.isValid() && word.toInt() == w.word;
        journal::configWrite(configFieldName(w.field), w.before, w.sent, w.word,
                             readBack ? w.field->property(readTextProperty).toString() : QString(),
                             confirmed, w.sentUid);
    }
}

QString unreachableThresholdQuestion(const UnreachableThreshold& threshold)
{
    const QString name =
        threshold.field == ConfigField::Limit2 ? QStringLiteral("Порог 2") : QStringLiteral("Порог 1");
    return QStringLiteral("%1 (%2 %vol) выше верхнего предела диапазона (%3 %vol): "
                          "сигнализация по нему не сработает. Записать?")
        .arg(name, FloatToStr(threshold.value), FloatToStr(threshold.range));
}

namespace {

// The thresholds among the marked values that no gas reaches, each let
// through by the user; nothing when one of them was not. A text that is no
// number, and a value no register can hold, are left to the write sequence,
// which stops there as it always has: nothing is asked of a value never sent.
std::optional<std::vector<UnreachableThreshold>> allowedUnreachable(Model model, double range,
                                                                    const ConfigFields& fields)
{
    std::vector<std::pair<ConfigField, double>> typed;
    for (std::size_t i = 0; i < fields.field.size(); ++i) {
        if (!*fields.marked[i])
            continue;
        try {
            const double value = StrToFloat(fields.field[i]->text());
            if (configWord(model, kConfigFields[i], value, range))
                typed.push_back({kConfigFields[i], value});
        } catch (const ConversionError&) {
        }
    }
    // All typed values go in together, so a threshold can be judged against a range typed in the
    // same press rather than the one last read.
    const std::vector<UnreachableThreshold> unreachable = unreachableThresholds(range, typed);
    // The first refusal ends the questions with nullopt. An empty list means something else: there
    // was nothing to ask, and the writes may go ahead.
    for (const UnreachableThreshold& t : unreachable)
        if (!seams::questionBox(unreachableThresholdQuestion(t)))
            return std::nullopt;
    return unreachable;
}

} // namespace

bool writeMarkedValues(std::uint8_t address, Model model, double range, const ConfigFields& fields,
                       std::vector<WrittenValue>* written)
{
    // Every question is asked before the first frame is sent, so a refusal leaves the detector
    // untouched instead of half configured.
    const std::optional<std::vector<UnreachableThreshold>> allowed = allowedUnreachable(model, range, fields);
    if (!allowed)
        return false;
    std::vector<ConfigValue> values;
    for (std::size_t i = 0; i < fields.field.size(); ++i) {
        const bool* marked = fields.marked[i];
        const QLineEdit* field = fields.field[i];
        // The lambdas copy the pointers, because they run inside writeConfigValues, when this
        // loop's variables no longer exist.
        values.push_back({kConfigFields[i], [marked] { return *marked; },
                          [field] { return StrToFloat(field->text()); }});
    }
    // Each write is in the journal before its frame leaves.
    WrittenValue sending;
    const auto noteSending = [&](const ConfigWrite& w) {
        for (std::size_t i = 0; i < fields.field.size(); ++i) {
            if (kConfigFields[i] == w.field) {
                for (const UnreachableThreshold& t : *allowed)
                    if (t.field == w.field)
                        journal::thresholdOverride(configFieldName(fields.field[i]), fields.field[i]->text(),
                                                   FloatToStr(t.range), journal::overrideConfirmedText);
                // The earlier text is taken here, before the frame leaves, because the read-back
                // will overwrite the property it comes from.
                sending = {fields.field[i], fields.field[i]->property(readTextProperty).toString(),
                           fields.field[i]->text(), w.word, QString()};
                sending.sentUid = journal::configWriteSent(configFieldName(sending.field), sending.before,
                                                           sending.sent, sending.word);
            }
        }
    };
    // The argument is ignored: this relies on noteSending having just filled `sending` for the
    // same value, so the two callbacks must run as a pair.
    const auto noteWritten = [&](const ConfigWrite&) {
        if (written)
            written->push_back(sending);
    };
    try {
        const ConfigWriteResult result =
            writeConfigValues(address, model, range, values, noteWritten, noteSending);
        return !result.refused;
    } catch (...) {
        // A text that is not a number stopped the sequence: the writes made
        // before it stand and are journalled without a read-back.
        if (written)
            recordWrites(*written, false);
        // The rows in `written` are journalled by now but stay in the list, so a caller that
        // catches the error must not record them again.
        throw;
    }
}

namespace {

// Every read runs, also after one that got no reply.
bool readAll(std::initializer_list<PanelRead> reads)
{
    bool answered = true;
    // The call stands left of &&; the other way round, one unanswered read would short-circuit the
    // expression and skip those after it.
    for (PanelRead read : reads)
        answered = read() && answered;
    return answered;
}

} // namespace

void readOnShow(const std::vector<MarkedField>& fields, QPushButton* rec,
                std::initializer_list<PanelRead> reads)
{
    for (const MarkedField& f : fields) {
        f.field->clear();
        clearChanged(*f.flag, f.field, rec);
    }
    const bool answered = readAll(reads);
    // Filling a field marks it as changed, so the flags are cleared once more after the reads.
    for (const MarkedField& f : fields)
        *f.flag = false;
    if (!answered)
        seams::errorBox(caltext::NoAnswer);
}

void readBack(const std::vector<MarkedField>& fields, QPushButton* rec,
              std::initializer_list<PanelRead> reads)
{
    const bool answered = readAll(reads);
    // A successful read may have disabled the button while another field still waits to be
    // written, so its state is worked out from all the flags.
    rec->setEnabled(std::any_of(fields.begin(), fields.end(),
                                [](const MarkedField& f) { return *f.flag; }));
    if (!answered)
        seams::errorBox(caltext::NoAnswer);
}

void emptyLabels(std::initializer_list<QLabel*> labels)
{
    for (QLabel* label : labels)
        showInLabel(label, QString());
}

ModelPanel::ModelPanel(QWidget* parent) : FormWindow(parent) {}

void ModelPanel::FormClose()
{
    journal::clearDetector();
    enableOpener();
    ClosePort();
}
