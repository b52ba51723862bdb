// What the model 740 and model 760 panels share: closing, the texts of the
// interface word's codes, the change marks of the configuration fields, and
// the write sequence of "Записать".
#pragma once

#include "formwindow.h"

#include <cstdint>
#include <functional>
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

// The wait after each configuration write, before the next request.
constexpr int kConfigWriteWaitMs = 300;

// "Значение вне допустимого диапазона"
QString outOfRangeMessage();

// One configuration value of a panel, in the order the sequence writes them.
struct ConfigValue
{
    const bool* marked = nullptr;     // its change flag, looked at when its turn comes
    const QLineEdit* field = nullptr; // its text is read when its turn comes
    std::uint8_t reg = 0;             // the register written
    // The register value of the typed number; nothing when a register
    // cannot hold it. May throw ConversionError (a division by zero).
    std::function<std::optional<std::uint16_t>(double)> word;
};

// Writes each marked value in turn to the detector at `address`: the text
// read as a number, its register value, one write, the fixed wait. Unmarked
// values are neither read nor written. True when every marked value was
// written. A value no register can hold is refused with the error box and
// the sequence stops there (false); a text that is not a number, or a
// division by zero, stops it with ConversionError. Writes already made stand.
bool writeMarkedValues(std::uint8_t address, const std::vector<ConfigValue>& values);

// The window of a model panel.
class ModelPanel : public FormWindow
{
    Q_OBJECT

protected:
    explicit ModelPanel(QWidget* parent = nullptr);

    // Gives control back to the connection window, its opener, and closes
    // the port.
    void FormClose() override;
    // A close request while the panel's own exchange lets messages through
    // would close the port under it: ignored then. A dialog that has ended
    // its exchange may close the panel while it still holds the line.
    void closeEvent(QCloseEvent* event) override;

    // True while a handler of this panel talks to the detector.
    bool exchanging_ = false;
};
