#include "shutdown.h"

#include "calcurr.h"
#include "calcurredit.h"
#include "calgas.h"
#include "calgas760l.h"
#include "connect.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "mbachange.h"
#include "messageboxes.h"
#include "startup.h"

#include "termination.h"

#include <QApplication>
#include <QEvent>

namespace {

bool ending = false;
bool ended = false;

// The session's end reaches the application as a quit request, on which Qt
// would close the windows in no particular order, or not at all while one
// of them is disabled. It ends in order instead.
class QuitRequests : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != qApp || event->type() != QEvent::Quit || ending)
            return false;
        guarded([] { endProgramInOrder(); });
        return true;
    }
};

} // namespace

void installTerminationHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    routeSystemTermination({[] { guarded([] { endProgramInOrder(); }); }, [] { return ended; },
                            [] { return BusyScope::busy(); }});
    qApp->installEventFilter(new QuitRequests(qApp));
}

void endProgramInOrder()
{
    if (ending)
        return;
    ending = true;
    // A box waiting for the user would hold up the end: the handler that
    // opened it goes on as if it had been answered.
    closeMessageBoxes();
    // A search holds the line until its worker ends; it is stopped rather
    // than waited for.
    Form1->endSearch();
    BusyScope::whenFree([] {
        closeWindowsInOrder();
        ended = true;
        QCoreApplication::exit(0);
    });
}

void closeWindowsInOrder()
{
    // Each window enables the one below it as it closes; a disabled one
    // refuses, so the topmost goes first.
    QWidget* const order[] = {Form4, Form3, Form5, Form6, Form10, Form2, Form7};
    for (QWidget* window : order) {
        if (window != nullptr && window->isVisible())
            window->close();
    }
}

int runUntilEnd()
{
    const int result = QApplication::exec();
    // However the loop ended, nothing may be left half-done: a search still
    // running would use the port that is about to close.
    Form1->endSearch();
    if (!BusyScope::busy())
        closeWindowsInOrder();
    ClosePort();
    destroyWindows();
    return result;
}
