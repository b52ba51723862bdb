/*
 * Gives the program's windows their designed look and their common rules for showing and closing.
 * applyDesign() sets pixel-sized fonts from the "fontHeight" properties, puts a compact style on
 * the combo boxes and can fix the window's size. Showing a window runs FormShow() and closing it
 * runs FormClose(), both through guarded(). A close asked for while BusyScope is busy is put off
 * and tried again once it is free.
 */
#include "formwindow.h"

#include "convert.h"
#include "exchange.h"
#include "marking.h"
#include "platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QShowEvent>
#include <QStyleFactory>
#include <QStyleOptionComboBox>

namespace {

// In pixels, for a window that has no "fontHeight" property of its own.
constexpr int kDefaultFontHeight = 11;

// Pick-only lists drawn to fit the designed sizes: the speed list of the
// connection window is 57 pixels wide and must show "115200" whole. A
// narrower arrow and less padding leave the text the room it needs.
class CompactComboStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || combo == nullptr || combo->editable)
            return QProxyStyle::subControlRect(control, option, sub, widget);

        // For a list 57 pixels wide starting at 0, the arrow takes columns 44 to 54 and the field
        // 3 to 42, which leaves 40 pixels for the text.
        constexpr int frame = 2;
        constexpr int arrowWidth = 11;
        constexpr int textIndent = 1;
        const QRect r = option->rect;
        const QRect arrow(r.right() - frame - arrowWidth + 1, r.top() + frame, arrowWidth,
                          r.height() - 2 * frame);
        switch (sub) {
        // visualRect() mirrors the rectangle for right-to-left layouts, here and for the field.
        case SC_ComboBoxArrow: return visualRect(option->direction, r, arrow);
        case SC_ComboBoxEditField: {
            QRect field(r.left() + frame + textIndent, r.top() + frame,
                        arrow.left() - 1 - (r.left() + frame + textIndent), r.height() - 2 * frame);
            return visualRect(option->direction, r, field);
        }
        default: return QProxyStyle::subControlRect(control, option, sub, widget);
        }
    }

    // A style that draws with the system's theme (Windows') paints the face
    // of a pick-only combo box itself, whatever the palette says: the change
    // mark is painted over its field, under the text drawn after it.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        // Filling just the edit field leaves the frame and the arrow as the base style drew them.
        if (control == CC_ComboBox && combo != nullptr && !combo->editable && widget != nullptr &&
            hasChangeMark(widget))
            painter->fillRect(subControlRect(control, option, SC_ComboBoxEditField, widget),
                              widget->palette().color(QPalette::Base));
    }
};

// One style object serves all the combo boxes and is rebuilt when the application's style has
// changed. setStyle() does not take ownership, so the application owns it; a replaced style lives
// on for combo boxes that still use it.
QStyle* compactComboStyle()
{
    static QPointer<QStyle> style;
    static QString baseName;
    if (style.isNull() || baseName != QApplication::style()->name()) {
        baseName = QApplication::style()->name();
        // The proxy takes ownership of its base style, so it gets an instance of its own and not
        // the one the application is using.
        style = new CompactComboStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

// Replaces family and size but carries over the widget's bold setting.
void applyFontHeight(QWidget* widget, const QVariant& height)
{
    QFont font = designFont(height.toInt());
    font.setBold(widget->font().bold());
    widget->setFont(font);
}

} // namespace

QString designFontFamily()
{
    // Worked out at the first call and kept, so the font file is loaded at most once.
    static const QString family = [] {
        // The system's own Tahoma where it has one (Windows always does);
        // else the copy Wine ships; else a sans of the same build.
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            return QStringLiteral("Tahoma");
        const QString tahoma = platform::hostFilePath(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
        if (!tahoma.isEmpty() && QFile::exists(tahoma)) {
            const int id = QFontDatabase::addApplicationFont(tahoma);
            // A font that failed to load has no families, and the search falls through to the last
            // choice.
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

// A size in pixels, not points, keeps the text at the designed size whatever the screen's
// resolution setting.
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

// Call it once the child widgets and their properties exist, as it handles just those it finds,
// and before showing: setWindowFlags() hides a visible window.
void FormWindow::applyDesign(Border border)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    const QVariant windowHeight = property("fontHeight");
    // The window's font comes first because children without a height of their own inherit it.
    applyFontHeight(this, windowHeight.isValid() ? windowHeight : kDefaultFontHeight);
    for (QWidget* child : findChildren<QWidget*>()) {
        const QVariant height = child->property("fontHeight");
        if (height.isValid())
            applyFontHeight(child, height);
    }
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->setStyle(compactComboStyle());
    // Labels are measured after the fonts are set; earlier they would be sized for the wrong text
    // width.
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
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored, and must not run FormShow() again.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void FormWindow::enableOpener()
{
    if (opener_ != nullptr)
        opener_->setEnabled(true);
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    // A disabled window stays open, and FormClose() is not run.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    if (BusyScope::busy()) {
        event->ignore();
        // Further attempts while one is waiting add no second callback.
        if (closeWaiting_)
            return;
        closeWaiting_ = true;
        // The window may be destroyed before the callback runs, so the callback holds a pointer
        // that turns null.
        const QPointer<FormWindow> self(this);
        BusyScope::whenFree([self] {
            if (self.isNull())
                return;
            // Cleared before the new attempt, so that a close which finds the line busy again can
            // wait again.
            self->closeWaiting_ = false;
            self->closeWhenLineFree();
        });
        return;
    }
    guarded([this] { FormClose(); });
    event->accept();
}

// A window hidden in the meantime is left alone, so FormClose() does not run for it. close() goes
// through closeEvent() again and repeats its checks.
void FormWindow::closeWhenLineFree()
{
    if (isVisible())
        close();
}
