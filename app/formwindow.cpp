/*
 * Gives windows a common look and a common show and close sequence. A derived constructor calls
 * applyDesign after building its controls, because fonts and sizes are set on the children found
 * at that moment. Showing and closing then lead to the FormShow and FormClose hooks.
 */
#include "formwindow.h"

#include "convert.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QShowEvent>

namespace {

constexpr int kDefaultFontHeight = 11;

void applyFontHeight(QWidget* widget, const QVariant& height)
{
    QFont font = designFont(height.toInt());
    // The new QFont starts out plain, so the widget's bold is carried over.
    font.setBold(widget->font().bold());
    widget->setFont(font);
}

} // namespace

QString designFontFamily()
{
    // Looked up once, on the first call, so the font file is not registered again for each font
    // made.
    static const QString family = [] {
        const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        if (QFile::exists(tahoma)) {
            const int id = QFontDatabase::addApplicationFont(tahoma);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

QFont designFont(int pixelHeight)
{
    QFont font(designFontFamily());
    font.setPixelSize(pixelHeight);
    return font;
}

FormWindow::FormWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Only the connection window ends the program when it closes.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void FormWindow::applyDesign(Border border)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    const QVariant windowHeight = property("fontHeight");
    applyFontHeight(this, windowHeight.isValid() ? windowHeight : kDefaultFontHeight);
    for (QWidget* child : findChildren<QWidget*>()) {
        const QVariant height = child->property("fontHeight");
        if (height.isValid())
            applyFontHeight(child, height);
    }
    // Labels are measured after the fonts are set, because adjustSize depends on them.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property("autoSize").toBool())
            label->adjustSize();
    }

    if (border == Border::Fixed)
        setFixedSize(size());
}

void FormWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window, and do
    // not run FormShow again.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    // A disabled window stays open and FormClose is not run; TForm1 is in this state while a panel
    // it opened is visible.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    guarded([this] { FormClose(); });
    event->accept();
}
