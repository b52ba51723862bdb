// Why a COM port did not open, from what Windows says: the error of
// CreateFile, and the ports the system has now (its SERIALCOMM map).
#include "portfailure.h"

#include "func.h"
#include "serialport.h"

#include <windows.h>

#include <QCoreApplication>

#include <algorithm>

namespace {

// What this file says for a person, in the run's language where the program
// loads a translation (bgk); the windows load none and show it as written.
struct PortFailureText
{
    Q_DECLARE_TR_FUNCTIONS(PortFailure)
};

// "COM4" for "\\.\COM4": the name a Windows user knows the port by.
QString shownName(const QString& path)
{
    QString name = path;
    if (name.startsWith(QStringLiteral("\\\\.\\")))
        name.remove(0, 4);
    return name;
}

int comNumber(const QString& name) { return name.mid(3).toInt(); }

// "COM3 (USB-SERIAL CH340 (COM3)) (Com3)": the port, its adapter where the
// system names one, and the item of the port list that opens it.
QString portWithItem(const QString& com)
{
    QString text = com;
    const QString adapter = portPresence(com).description;
    if (!adapter.isEmpty())
        text += QStringLiteral(" — ") + adapter;
    for (int i = 0; i < 9; ++i)
        if (shownName(portDevicePath(i)).compare(com, Qt::CaseInsensitive) == 0)
            return text + QStringLiteral(" (%1)").arg(portName(i));
    return text;
}

QString systemMessage(int error)
{
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = n != 0 ? QString::fromWCharArray(text, int(n)).trimmed()
                             : PortFailureText::tr("ошибка %1").arg(error);
    if (text != nullptr)
        ::LocalFree(text);
    while (message.endsWith(u'.'))
        message.chop(1);
    return message;
}

} // namespace

PortFailure diagnosePortFailure(const QString& path, int error)
{
    PortFailure f;
    f.path = path;
    f.error = error;
    if (path.isEmpty()) {
        f.kind = PortFailureKind::NoPort;
        return f;
    }
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
        f.kind = PortFailureKind::NoDevice;
        f.adapters = serialAdapters();
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: f.kind = PortFailureKind::Taken; break;
    default: f.kind = PortFailureKind::Other; break;
    }
    return f;
}

PortFailure notTerminalFailure(const QString& path)
{
    PortFailure f;
    f.kind = PortFailureKind::NotTerminal;
    f.path = path;
    f.error = ERROR_INVALID_HANDLE;
    return f;
}

// The COM ports the system has now, from HKLM\HARDWARE\DEVICEMAP\SERIALCOMM,
// in the order of their numbers. `devDir` has no meaning here.
QStringList serialAdapters(const QString&)
{
    QStringList ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256;
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = ::RegEnumValueW(key, i, name, &nameSize, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r == ERROR_SUCCESS && type == REG_SZ)
            ports << QString::fromWCharArray(data).toUpper();
    }
    ::RegCloseKey(key);
    ports.removeDuplicates();
    std::sort(ports.begin(), ports.end(),
              [](const QString& a, const QString& b) { return comNumber(a) < comNumber(b); });
    return ports;
}

// Windows does not tell an ordinary user which program holds a port.
QStringList programsHolding(const QString&) { return {}; }

QString portFailureText(const PortFailure& f)
{
    const QString port = shownName(f.path);
    switch (f.kind) {
    case PortFailureKind::None: return QString();
    case PortFailureKind::NoPort: return PortFailureText::tr("Порт не выбран.");
    case PortFailureKind::NoDevice: {
        QString text = PortFailureText::tr("Порта %1 нет. Подключён ли адаптер?\n").arg(port);
        if (f.adapters.isEmpty())
            return text + PortFailureText::tr("Сейчас в системе нет ни одного COM-порта.");
        QStringList shown;
        for (const QString& com : f.adapters)
            shown << portWithItem(com);
        text += PortFailureText::tr("Сейчас есть: %1.").arg(shown.join(QStringLiteral(", ")));
        // A port beyond COM9 has no item in the list: an item can be given it.
        for (const QString& com : f.adapters) {
            if (comNumber(com) > 9) {
                text +=
                    PortFailureText::tr("\nОткрыть %1 как Com4: set BGK_COM4=%1, затем запустите "
                                        "программу из той же командной строки.")
                        .arg(com);
                break;
            }
        }
        return text;
    }
    case PortFailureKind::NoPermission: return PortFailureText::tr("Нет доступа к %1.").arg(port);
    case PortFailureKind::Taken:
        return PortFailureText::tr("%1 занят другой программой.\nЗакройте её и подключитесь снова.")
            .arg(port);
    case PortFailureKind::NotTerminal:
        return PortFailureText::tr("%1 не последовательный порт.").arg(port);
    case PortFailureKind::Other: return QStringLiteral("%1: %2.").arg(port, systemMessage(f.error));
    }
    return QString();
}
