// The checks the panels of both models share, written once: each panel's
// test program describes its panel and calls them from its own test
// functions. What differs between the models (fields, registers, buttons)
// stays in the programs.
#pragma once

#include "panelfixture.h"

#include <functional>

class QLineEdit;

class PanelChecks
{
public:
    explicit PanelChecks(PanelFixture& fixture) : fixture_(fixture) {}

    QWidget* panel = nullptr; // the model's panel
    QStringList simArgs;      // the simulator as this model
    // The requests of a connection at address 1 and of the panel's show,
    // and of the read-back after writing.
    QStringList showAt1;
    QStringList readBackAt1;
    // The value fields: range, threshold 1, threshold 2, magnetic calibration.
    QStringList fields;
    // Whether a field's value is marked to be written.
    std::function<bool(const QString&)> changeFlag;
    // The range as the panel read it.
    double* range = nullptr;

    // Connects through the connection window; the panel must open without a
    // message.
    void connect(SimProcess& sim, const QStringList& args, const QString& address = "1");

    // The row of an openingAnotherWindow_data table (buttonName, window,
    // panelEnabledWhenShown, sent): the panel's button opens the window once
    // and the panel waits for it.
    void checkOpeningAnotherWindow();
    // A close asked while an exchange holds the line waits for it; then the
    // connection window has control again and the port is closed.
    void checkClosingGivesControlBack();

    // With the simulator started with `simArgs`, the rows of the tables
    // (a threshold above the range let through, as the user may)
    // writesTheMarkedValuesInOrder_data (edits, writes, shownAfter) and
    // stopsAtAValueItCannotWrite_data (edits, writes, message). An edit is
    // "field=text" with a decimal comma.
    void checkWritesTheMarkedValuesInOrder(const QStringList& simArgs);
    void checkStopsAtAValueItCannotWrite(const QStringList& simArgs);
    // The rows of asksBeforeAThresholdAboveTheRange_data (edits, answer,
    // questions, writes): "Записать" asks the questions, in order, with the
    // fixture answering `answer`, then writes `writes` and reads back; with
    // nothing written the marks and the typed texts stay.
    void checkAsksBeforeAThresholdAboveTheRange(const QStringList& simArgs);

private:
    QLineEdit* field(const QString& name) const;
    // The edits ("field=text") wait to be written: the typed texts, their
    // marks and flags, "Записать" enabled.
    void checkEditsWait(const QStringList& edits) const;

    PanelFixture& fixture_;
};
