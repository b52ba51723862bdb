// The port list of the connection window. Its items stay "Com1".."Com9";
// each item's tooltip names the device it opens and says whether that device
// is there now, and items whose device is there are shown in bold. The marks
// are renewed whenever the list opens, so an adapter plugged in meanwhile
// shows up.
#pragma once

#include <QComboBox>
#include <QString>

// Whether the device that port item `index` opens is there now.
bool portDeviceExists(int index);
// The tooltip of port item `index`.
QString portItemToolTip(int index, bool exists);

class PortList : public QComboBox
{
    Q_OBJECT

public:
    explicit PortList(QWidget* parent = nullptr);

    // Marks every item by what is there now.
    void refresh();
    void showPopup() override;

protected:
    bool event(QEvent* event) override;
};
