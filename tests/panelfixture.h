// What the tests of the windows that connect share: the windows of the
// program, recorders in the seams (message boxes, the configuration waits, a
// hook into the message processing of an exchange), and connecting through
// the connection window to a simulated detector.
#pragma once

#include "simprocess.h"

#include <functional>

#include <QMutex>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class PanelFixture
{
public:
    // Creates the windows and shows the connection window; installs the
    // recorders. Call from initTestCase.
    void setUp();
    void tearDown();
    // Back to the idle connection window with its defaults; records cleared.
    void reset();
    // Forgets the messages (and their notes) recorded so far.
    void clearMessages();

    // Starts the simulator with `simArgs` as "Com4" and connects to it at
    // `address` with the connection window's button. True when the start
    // worked; whether a panel opened is for the caller to check.
    bool connectTo(SimProcess& sim, const QStringList& simArgs, const QString& address = "1");
    // Starts the simulator with `simArgs` and makes its line "Com4".
    static bool startAsCom4(SimProcess& sim, const QStringList& simArgs);

    // "error:...", "info:...", "question:...", "conversion:..." in the order
    // shown.
    QStringList messages;
    // The answer the question boxes get: "Да" when set.
    bool answerYes = false;
    // When set, called as each message is recorded; what it returns is kept
    // in `notes`, one entry per message (what the windows showed then).
    std::function<QVariantMap()> noteWithMessage;
    QList<QVariantMap> notes;
    // The recorders may be called from a worker thread: they hold this lock,
    // and so does a reader while a worker may still run.
    mutable QMutex recordLock;
    // The configuration waits are recorded, and really waited as well when
    // this is set.
    bool configWaitsSleep = false;
    // One entry per configuration wait of 300 ms: the request the line
    // carried last, "01 06 00 08 ...".
    QStringList waits;
    // Sleeps of other lengths, in order (they really sleep).
    QList<int> otherSleeps;
    // Runs once, at the next point where an exchange lets messages through.
    std::function<void()> duringExchange;

    // A number text written with a comma, in the separator of the locale.
    static QString decimal(const QString& withComma);

    // Checks one control of a window against its design: parent, place,
    // size (labels: the size of their text when width is 0), text.
    static void checkControl(QWidget* window, const QString& name, const QString& parentName,
                             const QRect& place, const QString& text);
    // The names of the controls that take focus by Tab, from `first` on, in
    // tab order (disabled ones included).
    static QStringList tabOrder(QWidget* window, const QString& first, int count);

    template <typename T> static T* control(QWidget* window, const char* name)
    {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no control %s", name);
        return widget;
    }
    // Whether a field carries the change mark, yellow RGB 255,255,0, or the
    // window colour of the style.
    static bool isYellow(const QWidget* field);
    static bool hasWindowColour(const QWidget* field);
};
