#include "termination.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>

#include <windows.h>

namespace {

// The session's end reaches every top-level window: WM_QUERYENDSESSION asks
// whether the program may end, WM_ENDSESSION says that it ends, and Windows
// ends the process once that has been answered.
class SessionEnd : public QAbstractNativeEventFilter
{
public:
    explicit SessionEnd(TerminationHooks hooks) : hooks_(std::move(hooks)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            hooks_.request();
            if (hooks_.ended()) {
                *result = TRUE;
            } else {
                // An exchange holds the line: the ending goes on once it is
                // over; until then the session's end waits, saying why.
                ::ShutdownBlockReasonCreate(msg->hwnd, L"BGK740L заканчивает обмен с датчиком "
                                                       L"и выводит его из калибровки");
                *result = FALSE;
            }
            return true;
        }
        if (msg->message == WM_ENDSESSION) {
            if (msg->wParam != FALSE && !hooks_.ended()) {
                hooks_.request();
                // Nested in an exchange the loop could not let it finish;
                // otherwise the ending is carried out before the answer.
                if (!hooks_.lineBusy() && !hooks_.ended()) {
                    QEventLoop loop;
                    loop.exec();
                }
            }
            *result = 0;
            return true;
        }
        return false;
    }

private:
    TerminationHooks hooks_;
};

} // namespace

void routeSystemTermination(const TerminationHooks& hooks)
{
    static SessionEnd* filter = nullptr;
    if (filter != nullptr)
        return;
    filter = new SessionEnd(hooks);
    QCoreApplication::instance()->installNativeEventFilter(filter);
}
