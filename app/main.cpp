// The main program BGK740L: creates the windows and runs the user interface
// until the connection window is closed or the program is asked to end.
#include "commandline.h"
#include "connect.h"
#include "formwindow.h"
#include "journalcommand.h"
#include "journalwindow.h"
#include "messageboxes.h"
#include "platform.h"
#include "protocolpdf.h"
#include "recorder.h"
#include "seams.h"
#include "shutdown.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    platform::prepareThreads();
    // Help, version and the journal's messages reach the console the
    // program was started from, also on Windows, where it has none of its own.
    platform::prepareConsole(true);
    platform::markRunning();
    // Help and version are answered without windows, so without a display.
    if (asksOnlyForInformation(argc, argv)) {
        QCoreApplication app(argc, argv);
        return applyCommandLine(QCoreApplication::arguments()).exitCode.value_or(0);
    }
    // The journal's CSV export runs without windows, so without a display.
    if (asksForJournalCsv(argc, argv)) {
        QCoreApplication app(argc, argv);
        return handleJournalCsv(QCoreApplication::arguments()).value_or(0);
    }
    // A protocol's PDF needs the fonts, not a window.
    if (asksForProtocolPdf(argc, argv)) {
        QGuiApplication app(argc, argv);
        return runProtocolPdf(QGuiApplication::arguments());
    }
    QApplication app(argc, argv);
    journal::Filter filter;
    const bool journalWindow = wantsJournalWindow(QApplication::arguments(), &filter);
    const CommandLine options = applyCommandLine(QApplication::arguments());
    if (options.exitCode)
        return *options.exitCode;
    // The program sets no title of its own: message boxes are captioned
    // with the program file's name, as QApplication has it.
    QApplication::setFont(designFont(11));
    // The launcher's entry, so that a Wayland desktop shows its icon.
    QApplication::setDesktopFileName(QStringLiteral("io.github.bgk740l.BGK740L"));
    installMessageBoxes();

    if (journalWindow) {
        QApplication::setWindowIcon(toolIcon());
        journal::Location location;
        QString error;
        if (!journal::Location::fromEnvironment(&location, &error)) {
            seams::errorBox(error);
            return 2;
        }
        JournalWindow window(location);
        window.setFilter(filter);
        window.show();
        return QApplication::exec();
    }

    // The windows' icon and the journal come with the hidden windows: after
    // the connection window is on the screen (its icon follows a moment
    // later), before any input is handled, so that no event of the run is
    // missed.
    createWindowsShowingTheFirst([] {
        QApplication::setWindowIcon(toolIcon());
        journal::open();
    });
    installTerminationHandlers();
    const int result = runUntilEnd();
    journal::close();
    return result;
}
