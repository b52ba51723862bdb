/*
 * Builds modal message boxes and plugs them into the program's shared hook table, so that code
 * calling the hooks needs no knowledge of widgets. The notices go through one helper, while the
 * question builds its own box to get its own buttons. A call returns only after its box has
 * closed. The hooks must be installed before code that relies on them runs.
 */
#include "messageboxes.h"

#include "seams.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The program sets no title of its own: it is the program file's name.
QString applicationTitle() { return QCoreApplication::applicationName(); }

void showBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
             const QString& informative = QString())
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    // Empty text creates no informative label, so the lookup below finds null and is skipped.
    box.setInformativeText(informative);
    // A reason comes in lines of its own (paths, a command to type): kept
    // whole rather than wrapped at every slash of a narrow box.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setWordWrap(false);
    box.setWindowModality(Qt::ApplicationModal);
    // Runs a nested event loop: timers and other events are still handled while the caller waits.
    box.exec();
}

} // namespace

void showErrorBox(const QString& text)
{
    showBox(QMessageBox::NoIcon, QStringLiteral("Ошибка"), text);
}

void showErrorBoxWithReason(const QString& text, const QString& reason)
{
    showBox(QMessageBox::NoIcon, QStringLiteral("Ошибка"), text, reason);
}

void showInfoBox(const QString& text) { showBox(QMessageBox::NoIcon, applicationTitle(), text); }

bool showQuestionBox(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // With custom buttons the result of exec() is not a standard button code, so the clicked
    // button is compared instead.
    return box.clickedButton() == yes;
}

void showConversionError(const QString& text)
{
    QString sentence = text;
    // "Bad value" becomes "Bad value.", while text that is empty or already ends in a full stop
    // stays unchanged.
    if (!sentence.isEmpty() && !sentence.endsWith(u'.'))
        sentence += u'.';
    showBox(QMessageBox::Critical, applicationTitle(), sentence);
}

void installMessageBoxes()
{
    seams::Hooks& hooks = seams::hooks();
    hooks.errorBox = showErrorBox;
    hooks.errorBoxWithReason = showErrorBoxWithReason;
    hooks.infoBox = showInfoBox;
    hooks.questionBox = showQuestionBox;
    hooks.conversionError = showConversionError;
}

void closeMessageBoxes()
{
    // done() only ends a box's event loop; the box is destroyed later, when its own function
    // resumes, so the listed pointers stay valid here.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box != nullptr && box->isVisible())
            box->done(QMessageBox::Ok);
    }
}
