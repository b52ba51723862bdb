#include "portlist.h"

#include "func.h"
#include "netaddress.h"
#include "serialport.h"

#include <QEvent>
#include <QFont>

bool portDeviceExists(int index)
{
    return portPresence(portDevicePath(index)).present;
}

QString portItemToolTip(int index, bool exists)
{
    QString device = portDevicePath(index);
    // Not looked for: a connection to find out would hold the list up.
    if (looksLikeNetAddress(device))
        return QStringLiteral("%1: %2 — линия по сети").arg(portName(index), device);
    if (exists) {
        const QString adapter = portPresence(device).description;
        if (!adapter.isEmpty())
            device += QStringLiteral(" (%1)").arg(adapter);
    }
    return exists ? QStringLiteral("%1: %2 — устройство есть").arg(portName(index), device)
                  : QStringLiteral("%1: %2 — устройства сейчас нет").arg(portName(index), device);
}

PortList::PortList(QWidget* parent) : QComboBox(parent) {}

void PortList::refresh()
{
    for (int i = 0; i < count(); ++i) {
        const bool exists = portDeviceExists(i);
        QFont bold = font();
        bold.setBold(exists);
        setItemData(i, portItemToolTip(i, exists), Qt::ToolTipRole);
        setItemData(i, bold, Qt::FontRole);
    }
    if (currentIndex() >= 0)
        setToolTip(itemData(currentIndex(), Qt::ToolTipRole).toString());
}

void PortList::showPopup()
{
    refresh();
    QComboBox::showPopup();
}

bool PortList::event(QEvent* event)
{
    // The closed list's own tooltip is that of its selected item, as it is
    // now; the bold marks are right from the window's first showing.
    if (event->type() == QEvent::ToolTip || event->type() == QEvent::Show)
        refresh();
    return QComboBox::event(event);
}
