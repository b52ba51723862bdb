/*
 * Replaces the program's hooks with lambdas that log to one event list, so a test can drive a
 * calibration and compare what was shown and slept. The lambdas hold a pointer to the rig, so
 * uninstall must run before the rig is destroyed. connect empties the list once the port has been
 * opened, and events condenses it for comparison.
 */
#include "calibrationrig.h"

#include "connect.h"
#include "func.h"
#include "quietplatform.h"
#include "seams.h"

#include <QWidget>

namespace {

bool calibrationWait(int ms) { return ms == 8 || ms == 10 || ms == 12 || ms == 350; }
} // namespace

void CalibrationRig::install()
{
    quietOffscreenPlatform();
    const auto box = [this](const QString& kind) {
        return [this, kind](const QString& text) {
            const QString event = kind + u':' + text;
            events_ << event;
            if (onMessage)
                onMessage(event);
        };
    };
    seams::hooks().errorBox = box(QStringLiteral("error"));
    seams::hooks().infoBox = box(QStringLiteral("info"));
    seams::hooks().conversionError = box(QStringLiteral("conversion"));
    seams::hooks().sleep = [this](int ms) {
        // A 5 ms sleep is left out of the list only: onSleep still hears of it and it is really
        // slept.
        if (ms != 5)
            events_ << QStringLiteral("sleep %1").arg(ms);
        if (onSleep)
            onSleep(ms);
        if (!calibrationWait(ms))
            seams::defaultSleep(ms);
    };
    seams::hooks().processMessages = [this] {
        if (duringMessages) {
            // Emptied before the call, so a callback that processes messages again does not start
            // itself twice.
            auto once = std::move(duringMessages);
            duringMessages = nullptr;
            once();
        }
        seams::defaultProcessMessages();
    };
}

void CalibrationRig::uninstall() { seams::resetHooks(); }

bool CalibrationRig::connect(SimProcess& sim, const QStringList& args, const QString& address)
{
    ClosePort();
    if (!sim.start(args))
        return false;
    qputenv("BGK_COM4", sim.linkPath().toLocal8Bit());
    Form1->setAddressText(address);
    Openport(Form1->portSettings());
    clear();
    return !ExitProcedure;
}

QWidget* CalibrationRig::nextTabStop(QWidget* from)
{
    // The focus chain is a ring, so the walk ends back at the start.
    for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->isWindow())
            return w;
    }
    return nullptr;
}

QStringList CalibrationRig::events() const
{
    QStringList runs;
    int count = 0;
    for (int i = 0; i < events_.size(); ++i) {
        ++count;
        // Only neighbouring equal sleeps merge: 8, 8, 10 gives "sleep 8 x2", "sleep 10". Equal
        // boxes stay separate.
        if (i + 1 < events_.size() && events_[i + 1] == events_[i] &&
            events_[i].startsWith(QStringLiteral("sleep ")))
            continue;
        runs << (count > 1 ? QStringLiteral("%1 x%2").arg(events_[i]).arg(count) : events_[i]);
        count = 0;
    }
    return runs;
}

void CalibrationRig::clear() { events_.clear(); }
