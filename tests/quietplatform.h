// The offscreen platform cannot pass a window's fixed size or its raising on
// to a window manager, and says so each time; the tests of the windows leave
// those lines out of their output.
#pragma once

#include <QString>
#include <QtGlobal>

inline void quietOffscreenPlatform()
{
    static bool installed = false;
    static QtMessageHandler previous = nullptr;
    if (installed)
        return;
    installed = true;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.startsWith(QStringLiteral("This plugin does not support")))
                return;
            if (previous != nullptr)
                previous(type, context, text);
        });
}
