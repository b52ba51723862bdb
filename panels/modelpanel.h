// What the model 740 and model 760 panels share: closing, the texts of the
// interface word's codes, the change marks of the configuration fields, and
// the write sequence of "Записать".
#pragma once

#include "formwindow.h"

#include "configuration.h"
#include "registers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The text a panel shows for a speed code (1..7) or a parity code (4, 5, 6)
// of register 0; empty for a code outside the table, whose label then keeps
// what it showed.
QString speedText(int code);
QString parityText(int code);

// Sets a label's text; a label designed as large as its text grows with it.
void showInLabel(QLabel* label, const QString& text);

// A configuration field changed by the user: flag set, write button enabled,
// field yellow.
void markChanged(bool& flag, QLineEdit* field, QPushButton* rec);
// After the field was filled from the detector: flag cleared, window colour,
// write button disabled. Filling the field has just marked it.
void clearChanged(bool& flag, QLineEdit* field, QPushButton* rec);

// A field the panel fills from the detector, with its change flag.
struct MarkedField
{
    bool* flag;
    QLineEdit* field;
};
// One of a panel's reads: true when the detector answered it.
using PanelRead = bool (*)();

// The reads of a showing. The fields are emptied and unmarked first, so that
// a field whose read gets no reply stays empty and nothing of an earlier
// detector remains; then every read runs in turn, the flags are cleared and,
// if any read got no reply, the error box "Датчик не ответил" says so once.
void readOnShow(const std::vector<MarkedField>& fields, QPushButton* rec,
                std::initializer_list<PanelRead> reads);
// The read-back after "Записать": every read runs in turn; a field whose
// value was not read back keeps what the user typed and its mark, and the
// write button stays enabled for it; one error box if any read got no reply.
void readBack(const std::vector<MarkedField>& fields, QPushButton* rec,
              std::initializer_list<PanelRead> reads);
// Labels whose read got no reply: emptied, nothing shown as if it were read.
void emptyLabels(std::initializer_list<QLabel*> labels);

// The four configuration fields of a panel and their change flags, in the
// order range, threshold 1, threshold 2, magnetic-calibration concentration.
struct ConfigFields
{
    std::array<const bool*, 4> marked;
    std::array<const QLineEdit*, 4> field;
};

// The question asked before a threshold above the upper limit of the range
// is written: "Порог 1 (300 %vol) выше верхнего предела диапазона (4,4 %vol):
// сигнализация по нему не сработает. Записать?"
QString unreachableThresholdQuestion(const UnreachableThreshold& threshold);

// Writes the marked fields to the detector at `address` through the shared
// write sequence (writeConfigValues): each flag and text looked at when its
// turn comes, one write and the fixed wait each; per-mille values of a model
// 760 scaled with `range`. True when every marked value was written. A value
// no register can hold is refused with the error box and the sequence stops
// there (false). A threshold above the upper limit of the range (the typed
// range when it is marked, else `range`) is written only after the user
// answered "Да" to unreachableThresholdQuestion, the answer kept in the
// service journal just before its write; "Нет" writes nothing (false). A
// text that is not a number, or a division by zero, stops it
// with ConversionError. Writes already made stand.
// Each write made is added to `written`, for the service journal; when a
// ConversionError ends the sequence, the writes made before it are recorded
// here, without a read-back, before the error goes on to the caller.
struct WrittenValue
{
    const QLineEdit* field = nullptr;
    QString before; // the field's text as last read
    QString sent;   // the typed text
    std::uint16_t word = 0;
    QString sentUid; // its journal row, recorded before the frame left
};
bool writeMarkedValues(std::uint8_t address, Model model, double range, const ConfigFields& fields,
                       std::vector<WrittenValue>* written = nullptr);

// The service journal's part of a panel. A configuration field remembers
// the text and register word of its last read; `atShow` records the read.
void noteRead(QLineEdit* field, std::uint16_t word, bool replied, bool atShow);
// Records one value read when the panel is shown: as shown, or no reply.
void recordShownRead(const QString& name, const QString& shown, bool replied);
// Records the writes of one press of "Записать", each with the value read
// back and whether the register now holds the word sent; `readBack` false
// when the sequence stopped before the read-back.
void recordWrites(const std::vector<WrittenValue>& written, bool readBack);

// The window of a model panel.
class ModelPanel : public FormWindow
{
    Q_OBJECT

protected:
    explicit ModelPanel(QWidget* parent = nullptr);

    // Gives control back to the connection window, its opener, and closes
    // the port.
    void FormClose() override;
};
