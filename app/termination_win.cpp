#include "termination.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>

#include <windows.h>

namespace {

// Windows ends the process once WM_ENDSESSION has been answered, so the
// ending is carried out inside it: the request, then the loop until the
// program has ended in order (QCoreApplication::exit ends this loop too).
class SessionEnd : public QAbstractNativeEventFilter
{
public:
    explicit SessionEnd(std::function<void()> request) : request_(std::move(request)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            *result = TRUE;
            return true;
        }
        if (msg->message != WM_ENDSESSION || msg->wParam == FALSE || ended_)
            return false;
        ended_ = true;
        request_();
        QEventLoop loop;
        loop.exec();
        *result = 0;
        return true;
    }

private:
    std::function<void()> request_;
    bool ended_ = false;
};

} // namespace

void routeSystemTermination(std::function<void()> request)
{
    static SessionEnd* filter = nullptr;
    if (filter != nullptr)
        return;
    filter = new SessionEnd(std::move(request));
    QCoreApplication::instance()->installNativeEventFilter(filter);
}
