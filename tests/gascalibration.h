// The checks the gas calibration windows of both models share, written once:
// each model's test program describes its window and calls them from its own
// test functions. What really differs between the models (the values shown,
// the span words, the waits of a calibration) stays in the programs.
#pragma once

#include "calibrationrig.h"

#include <functional>

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QTimer;
class QWidget;

struct GasCalibrationModel
{
    QWidget* window = nullptr;  // the calibration window
    QWidget* panel = nullptr;   // the model panel it is opened from
    QTimer* timer = nullptr;    // the live reading's timer
    std::function<void()> tick; // the timer's handler
    double* range = nullptr;    // the range the panel read, bounding the entry
    QStringList simArgs;        // the simulator as this model
    QString read;               // the live reading's request
    QString concentration;      // a concentration the span calibration accepts, as typed
    QString refusal;            // the box for a concentration out of the range
    // Whether the live values are shown (a tick brought them), whether they
    // are hidden, and their texts.
    std::function<bool()> valuesShown;
    std::function<bool()> valuesHidden;
    std::function<QStringList()> shownTexts;
};

class GasCalibration
{
public:
    GasCalibration(CalibrationRig& rig, SimProcess& sim) : rig_(rig), sim_(sim) {}
    GasCalibrationModel model;

    // init: the range 4.4, an empty entry, no test hooks; cleanup: the
    // window closed, the simulator stopped, the port closed.
    void init();
    void cleanup();
    // Opens the window over its disabled panel, as the panel's button does.
    void open();

    // The row of a windowAsDesigned_data table (name, text, place,
    // fontHeight, hidden) against the window, whose size is `size`.
    void checkDesignedControl(const QSize& size);
    // The timer at rest, the Tab ring `ring` of controls, and the waiting
    // panel in front of the group boxes and readable while disabled.
    void checkTabOrder(const QStringList& ring);

    void pastedConcentrationSendsNothing();
    static void clickDuringATickIsDropped_data();
    void clickDuringATickIsDropped();
    void failedTickHoldsTheTimer();
    // With the simulator started with `simArgs` as well, its live values
    // shown as `shown`.
    void refusalLeavesTheLineToTheReading(const QStringList& simArgs, const QStringList& shown);
    void closeBox(const QStringList& simArgs, const QStringList& shown);

    QWidget* control(const char* name) const;
    void click(const char* button);

private:
    CalibrationRig& rig_;
    SimProcess& sim_;
};
