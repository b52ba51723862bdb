// The checks the panels of both models share, written once: each panel's
// test program describes its panel and calls them from its own test
// functions. What differs between the models (fields, registers, buttons)
// stays in the programs.
#pragma once

#include "panelfixture.h"

class PanelChecks
{
public:
    explicit PanelChecks(PanelFixture& fixture) : fixture_(fixture) {}

    QWidget* panel = nullptr; // the model's panel
    QStringList simArgs;      // the simulator as this model
    // The requests of a connection at address 1 and of the panel's show.
    QStringList showAt1;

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

private:
    PanelFixture& fixture_;
};
