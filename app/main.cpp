// The main program BGK740L: creates the windows and runs the user interface
// until the connection window is closed.
#include "connect.h"
#include "formwindow.h"
#include "func.h"
#include "messageboxes.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The program sets no title of its own: message boxes are captioned
    // with the program file's name, as QApplication has it.
    QApplication::setFont(designFont(11));
    QApplication::setWindowIcon(toolIcon());
    installMessageBoxes();

    createWindows();
    Form1->show();
    const int result = QApplication::exec();

    ClosePort();
    destroyWindows();
    return result;
}
