<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>Configuration</name>
    <message>
        <source>Значение вне допустимого диапазона</source>
        <translation>Value out of range</translation>
    </message>
</context>
<context>
    <name>Journal</name>
    <message>
        <source>BGK_JOURNAL: не адрес базы PostgreSQL</source>
        <translation>BGK_JOURNAL: not the address of a PostgreSQL database</translation>
    </message>
    <message>
        <source>BGK_JOURNAL: ожидается ключ=значение</source>
        <translation>BGK_JOURNAL: key=value expected</translation>
    </message>
    <message>
        <source>BGK_JOURNAL: ожидается путь к файлу SQLite или база PostgreSQL</source>
        <translation>BGK_JOURNAL: the path of an SQLite file or a PostgreSQL database expected</translation>
    </message>
    <message>
        <source>BGK_JOURNAL: не указана база данных (dbname)</source>
        <translation>BGK_JOURNAL: no database named (dbname)</translation>
    </message>
    <message>
        <source>Нет драйвера базы данных</source>
        <translation>No database driver</translation>
    </message>
    <message>
        <source>Журнала нет</source>
        <translation>No journal</translation>
    </message>
    <message>
        <source>файл не найден</source>
        <translation>file not found</translation>
    </message>
    <message>
        <source>Не удалось создать папку журнала</source>
        <translation>Could not create the journal&apos;s folder</translation>
    </message>
    <message>
        <source>Не удалось открыть журнал</source>
        <translation>Could not open the journal</translation>
    </message>
    <message>
        <source>Журнал не записывается</source>
        <translation>The journal cannot be written</translation>
    </message>
    <message>
        <source>Не прочитана версия журнала</source>
        <translation>The journal&apos;s version could not be read</translation>
    </message>
    <message>
        <source>Журнал пуст</source>
        <translation>The journal is empty</translation>
    </message>
    <message>
        <source>в нём ещё нет событий</source>
        <translation>it has no events yet</translation>
    </message>
    <message>
        <source>Журнал не читается</source>
        <translation>The journal cannot be read</translation>
    </message>
    <message>
        <source>Журнал ведёт более новая версия программы</source>
        <translation>A newer version of the program keeps the journal</translation>
    </message>
    <message>
        <source>писать в него может версия %1 или новее, это версия %2; события этой программы ждут более новую</source>
        <translation>version %1 or newer may write it, this is version %2; this program&apos;s events wait for a newer one</translation>
    </message>
    <message>
        <source>Журнал не обновлён</source>
        <translation>The journal was not brought up to date</translation>
    </message>
    <message>
        <source>Журнал закрыт</source>
        <translation>The journal is closed</translation>
    </message>
    <message>
        <source>Журнал открыт для чтения</source>
        <translation>The journal is open for reading</translation>
    </message>
    <message>
        <source>Журнал без цепочки</source>
        <translation>The journal has no chain</translation>
    </message>
    <message>
        <source>его вела версия программы до неё</source>
        <translation>a version of the program before it kept the journal</translation>
    </message>
    <message>
        <source>Журнал обслуживания недоступен: %1.
Работа продолжается; события сохраняются в файле %2 и будут записаны в журнал, когда он станет доступен.</source>
        <translation>The service journal is not available: %1.
Work goes on; the events are kept in the file %2 and will be written to the journal when it is available.</translation>
    </message>
    <message>
        <source>Журнал обслуживания недоступен: %1.
Сохранить события негде (%2). Работа продолжается, но события хранятся только в памяти программы и будут потеряны, если журнал не станет доступен до её закрытия.</source>
        <translation>The service journal is not available: %1.
There is nowhere to keep the events (%2). Work goes on, but the events are kept only in the program&apos;s memory and will be lost unless the journal is available before the program ends.</translation>
    </message>
    <message>
        <source>Журнал обслуживания не принял %1 событий из %2; они отложены в файле %3.</source>
        <translation>The service journal refused %1 events of %2; they are set aside in the file %3.</translation>
    </message>
    <message>
        <source>Журнал обслуживания не ведётся: %1</source>
        <translation>No service journal is kept: %1</translation>
    </message>
    <message>
        <source>: не папка этого пользователя или в неё могут писать другие</source>
        <translation>: not this user&apos;s folder, or others may write into it</translation>
    </message>
    <message>
        <source>: не файл этого пользователя или в него могут писать другие</source>
        <translation>: not this user&apos;s file, or others may write into it</translation>
    </message>
    <message>
        <source>: папка не создана</source>
        <translation>: folder not created</translation>
    </message>
    <message>
        <source>: не открыт</source>
        <translation>: not opened</translation>
    </message>
</context>
<context>
    <name>PortFailure</name>
    <message>
        <source>Порт не выбран.</source>
        <translation>No port chosen.</translation>
    </message>
    <message>
        <source>Устройства %1 нет. Подключён ли адаптер?
</source>
        <translation>There is no device %1. Is the adapter plugged in?
</translation>
    </message>
    <message>
        <source>Сейчас нет ни одного /dev/ttyUSB* и /dev/ttyACM*.</source>
        <translation>There is no /dev/ttyUSB* or /dev/ttyACM* now.</translation>
    </message>
    <message>
        <source>Сейчас есть: %1.</source>
        <translation>There are now: %1.</translation>
    </message>
    <message>
        <source>
Открыть %1 как %2: BGK_%3=%1 BGK740L</source>
        <translation>
To open %1 as %2: BGK_%3=%1 BGK740L</translation>
    </message>
    <message>
        <source>Нет доступа к %1 </source>
        <translation>No access to %1 </translation>
    </message>
    <message>
        <source>у пользователя %1.</source>
        <translation>for the user %1.</translation>
    </message>
    <message>
        <source>(владелец %1, группа %2, %3).
</source>
        <translation>(owner %1, group %2, %3).
</translation>
    </message>
    <message>
        <source>Открыть его может только %1.</source>
        <translation>Only %1 may open it.</translation>
    </message>
    <message>
        <source>Пользователь %1 уже в группе %2, но сеанс начат до этого: войдите в систему заново.</source>
        <translation>The user %1 is in the group %2 already, but this session began before that: log in again.</translation>
    </message>
    <message>
        <source>Пользователь %1 не входит в группу %2. Добавьте его:
sudo usermod -aG %2 $USER
и войдите в систему заново.</source>
        <translation>The user %1 is not in the group %2. Add the user:
sudo usermod -aG %2 $USER
and log in again.</translation>
    </message>
    <message>
        <source>%1 занят другой программой (монопольный режим).</source>
        <translation>%1 is taken by another program (exclusive mode).</translation>
    </message>
    <message>
        <source>%1 занят другой программой (блокировка).</source>
        <translation>%1 is taken by another program (lock).</translation>
    </message>
    <message>
        <source>
Его держит: %1.</source>
        <translation>
Held by: %1.</translation>
    </message>
    <message>
        <source>
Закройте её и подключитесь снова.</source>
        <translation>
Close it and connect again.</translation>
    </message>
    <message>
        <source>%1 не терминал: последовательным портом может быть только устройство tty.</source>
        <translation>%1 is not a terminal: only a tty device can be a serial port.</translation>
    </message>
    <message>
        <source>ошибка %1</source>
        <translation>error %1</translation>
    </message>
    <message>
        <source>Порта %1 нет. Подключён ли адаптер?
</source>
        <translation>There is no port %1. Is the adapter plugged in?
</translation>
    </message>
    <message>
        <source>Сейчас в системе нет ни одного COM-порта.</source>
        <translation>The system has no COM port now.</translation>
    </message>
    <message>
        <source>
Открыть %1 как Com4: set BGK_COM4=%1, затем запустите программу из той же командной строки.</source>
        <translation>
To open %1 as Com4: set BGK_COM4=%1, then start the program from the same command prompt.</translation>
    </message>
    <message>
        <source>Нет доступа к %1.</source>
        <translation>No access to %1.</translation>
    </message>
    <message>
        <source>%1 занят другой программой.
Закройте её и подключитесь снова.</source>
        <translation>%1 is taken by another program.
Close it and connect again.</translation>
    </message>
    <message>
        <source>%1 не последовательный порт.</source>
        <translation>%1 is not a serial port.</translation>
    </message>
</context>
<context>
    <name>Records</name>
    <message>
        <source>Баллон %1 списан</source>
        <translation>Cylinder %1 is retired</translation>
    </message>
    <message>
        <source>Срок годности баллона %1 истёк %2</source>
        <translation>Cylinder %1 expired on %2</translation>
    </message>
    <message>
        <source>Концентрация баллона %1 (%2 %об.) выше диапазона прибора (%3 %об.)</source>
        <translation>The concentration of cylinder %1 (%2 %vol) is above the detector&apos;s range (%3 %vol)</translation>
    </message>
    <message>
        <source>В выбранном промежутке нет показаний прибора %1</source>
        <translation>No live readings of detector %1 in the span chosen</translation>
    </message>
    <message>
        <source>Диапазон прибора %1 не записан в журнале</source>
        <translation>The journal holds no range read from detector %1</translation>
    </message>
    <message>
        <source>В выбранном промежутке нет ни одной точки</source>
        <translation>No point in the span chosen</translation>
    </message>
    <message>
        <source>%1: не выбран баллон</source>
        <translation>%1: no cylinder chosen</translation>
    </message>
    <message>
        <source>%1: баллона %2 нет в реестре</source>
        <translation>%1: cylinder %2 is not in the register</translation>
    </message>
    <message>
        <source>%1: показание не установилось, выберите его на кривой</source>
        <translation>%1: the reading did not settle; choose it on the curve</translation>
    </message>
    <message>
        <source>%1: показание до регулировки не установилось, выберите его на кривой</source>
        <translation>%1: the reading before the adjustment did not settle; choose it on the curve</translation>
    </message>
    <message>
        <source>%1: показание после регулировки не установилось, выберите его на кривой</source>
        <translation>%1: the reading after the adjustment did not settle; choose it on the curve</translation>
    </message>
    <message>
        <source>Баллона %1 нет в реестре</source>
        <translation>Cylinder %1 is not in the register</translation>
    </message>
    <message>
        <source>Не указан номер паспорта баллона</source>
        <translation>No passport number of the cylinder given</translation>
    </message>
    <message>
        <source>Концентрация и неопределённость не могут быть отрицательными</source>
        <translation>The concentration and the uncertainty cannot be negative</translation>
    </message>
    <message>
        <source>Не указан срок годности баллона</source>
        <translation>No expiry date of the cylinder given</translation>
    </message>
    <message>
        <source>Баллон %1 уже списан</source>
        <translation>Cylinder %1 is retired already</translation>
    </message>
    <message>
        <source>Модель прибора: 740 или 760</source>
        <translation>The model: 740 or 760</translation>
    </message>
    <message>
        <source>Поддиапазон: от меньше до, оба не отрицательны</source>
        <translation>The sub-range: FROM below TO, neither negative</translation>
    </message>
    <message>
        <source>Предел погрешности должен быть больше нуля</source>
        <translation>The permitted error must be above zero</translation>
    </message>
    <message>
        <source>Интервал: целое число месяцев от 1 до 120</source>
        <translation>The interval: whole months, 1 to 120</translation>
    </message>
    <message>
        <source>Организация задаётся для всех приборов</source>
        <translation>The organisation is set for all detectors</translation>
    </message>
    <message>
        <source>Неизвестная настройка «%1»: organisation или interval-months</source>
        <translation>Unknown setting &apos;%1&apos;: organisation or interval-months</translation>
    </message>
    <message>
        <source>Не указан заводской номер прибора</source>
        <translation>No serial number of the detector given</translation>
    </message>
    <message>
        <source>Протокол %1 составлен на другой прибор (%2)</source>
        <translation>Protocol %1 is of another detector (%2)</translation>
    </message>
    <message>
        <source>Протокола %1 нет в журнале</source>
        <translation>The journal holds no protocol %1</translation>
    </message>
    <message>
        <source>Точка %1 (ноль)</source>
        <translation>Point %1 (zero)</translation>
    </message>
    <message>
        <source>Точка %1 (концентрация)</source>
        <translation>Point %1 (span)</translation>
    </message>
    <message>
        <source>Точка %1 (проверка)</source>
        <translation>Point %1 (check)</translation>
    </message>
</context>
</TS>
