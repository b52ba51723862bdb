// The change mark as the user sees it: a field or a pick-only combo box of
// a window marked yellow is drawn yellow, focused or not, under every style
// the program may run with (Windows' own, drawn by its theme, the Windows
// style, Fusion, the Linux default), and unmarked it is drawn without any
// yellow.
#include "formwindow.h"
#include "marking.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

namespace {

// A window of the program's: its combo boxes get the program's style.
class Window : public FormWindow
{
public:
    void design() { applyDesign(Border::Fixed); }
};

// Whether the widget, drawn as it is on the screen, shows the mark's
// yellow over most of it.
bool drawnYellow(QWidget* w)
{
    const QImage image = w->grab().toImage();
    int yellow = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Styles shade a face: a light or a darker yellow is yellow.
            if (c.red() > 200 && c.green() > 200 && c.blue() < 150)
                ++yellow;
        }
    return yellow * 2 > image.width() * image.height();
}

} // namespace

class TestMarking : public QObject
{
    Q_OBJECT

private slots:
    void markShowsUnderEveryStyle_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        for (const QString& style : QStyleFactory::keys())
            for (const char* control : {"combo", "edit"})
                for (const bool focused : {false, true})
                    QTest::addRow("%s, %s%s", qPrintable(style), control, focused ? ", focused" : "")
                        << style << QString::fromLatin1(control) << focused;
    }
    void markShowsUnderEveryStyle()
    {
        QFETCH(QString, style);
        QFETCH(QString, control);
        QFETCH(bool, focused);
        QStyle* s = QStyleFactory::create(style);
        QVERIFY(s != nullptr);
        QApplication::setStyle(s);
        // A window of the program's, whose combo boxes get its style.
        Window window;
        QWidget* w = nullptr;
        if (control == QLatin1String("combo")) {
            auto* combo = new QComboBox(&window);
            combo->addItems({QStringLiteral("9600"), QStringLiteral("19200")});
            w = combo;
        } else {
            w = new QLineEdit(QStringLiteral("0,5"), &window);
        }
        w->setGeometry(8, 8, 84, 22);
        window.resize(100, 40);
        window.design();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (focused) {
            window.activateWindow();
            w->setFocus();
        }
        QVERIFY(!drawnYellow(w));
        setChangeMark(w, true);
        QVERIFY2(drawnYellow(w), qPrintable(style));
        setChangeMark(w, false);
        QVERIFY(!drawnYellow(w));
    }
};

QTEST_MAIN(TestMarking)
#include "tst_marking.moc"
