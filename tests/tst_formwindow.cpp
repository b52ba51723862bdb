// What every window shares: its pick-only lists show each of their items
// whole at the designed size of the list.
#include "calcurr.h"
#include "calcurredit.h"
#include "calgas.h"
#include "calgas760l.h"
#include "connect.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "mbachange.h"
#include "startup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

class TestFormWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyListItemFits_data();
    void everyListItemFits();
};

void TestFormWindow::initTestCase() { createWindows(); }

void TestFormWindow::cleanupTestCase() { destroyWindows(); }

void TestFormWindow::everyListItemFits_data()
{
    QTest::addColumn<QComboBox*>("combo");
    int lists = 0;
    for (QWidget* window :
         std::initializer_list<QWidget*>{Form1, Form2, Form3, Form4, Form5, Form6, Form7, Form10}) {
        for (QComboBox* combo : window->findChildren<QComboBox*>()) {
            QTest::addRow("%s %s", qPrintable(window->objectName()),
                          qPrintable(combo->objectName()))
                << combo;
            ++lists;
        }
    }
    // The connection window's four lists at least.
    QVERIFY(lists >= 4);
}

void TestFormWindow::everyListItemFits()
{
    QFETCH(QComboBox*, combo);
    QVERIFY(combo->count() > 0);
    const QFontMetrics metrics(combo->font());
    for (int i = 0; i < combo->count(); ++i) {
        // The list closed, showing item i: the field the style leaves beside
        // the arrow, less the pixel the label keeps from each side.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = combo->itemText(i);
        option.subControls = QStyle::SC_All;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxArrow, combo);
        const int room = field.width() - 2;
        const int needed = metrics.horizontalAdvance(combo->itemText(i));
        QVERIFY2(needed <= room, qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3")
                                                .arg(combo->itemText(i))
                                                .arg(needed)
                                                .arg(room)));
        QVERIFY(combo->rect().contains(field));
        QVERIFY(combo->rect().contains(arrow));
        QVERIFY(!field.intersects(arrow));
        QVERIFY(arrow.width() >= 7); // still an arrow to click
        QVERIFY(field.height() >= metrics.height());
    }

    // Opened, the list shows every item whole too. (The window itself stays
    // hidden: a panel's show handler would talk to a detector.)
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    for (int i = 0; i < combo->count(); ++i) {
        const QModelIndex index = combo->model()->index(i, combo->modelColumn());
        QVERIFY2(view->visualRect(index).width() >= view->sizeHintForIndex(index).width(),
                 qPrintable(combo->itemText(i)));
    }
    combo->hidePopup();
}

QTEST_MAIN(TestFormWindow)
#include "tst_formwindow.moc"
