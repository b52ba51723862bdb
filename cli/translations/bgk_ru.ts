<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>Conversion</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>«%1» — не целое число</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>«%1» — не число</translation>
    </message>
    <message>
        <source>Floating point division by zero</source>
        <translation>Деление на ноль</translation>
    </message>
</context>
<context>
    <name>Journal</name>
    <message>
        <source>%1: %2: the chain breaks at event %3 (%4): that event was changed, or one before it removed or changed
</source>
        <translation>%1: %2: цепочка прерывается на событии %3 (%4): это событие изменено или одно из событий до него удалено или изменено
</translation>
    </message>
    <message>
        <source>%1: %2 events, chain intact, last event %3 %4
</source>
        <translation>%1: событий: %2, цепочка цела, последнее событие %3 %4
</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>Неизвестный параметр «%1».</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>Неизвестные параметры: %1.</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>Нет значения после «%1».</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>Лишнее значение после «%1».</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
</context>
<context>
    <name>bgk</name>
    <message>
        <source>&apos;%1&apos; tells more.</source>
        <translation>Подробнее: «%1».</translation>
    </message>
    <message>
        <source>interrupted (%1) after the last detector</source>
        <translation>прервано (%1) после последнего датчика</translation>
    </message>
    <message>
        <source>%1 address %2</source>
        <translation>%1 адрес %2</translation>
    </message>
    <message>
        <source>%1 (model %2 %3)</source>
        <translation>%1 (модель %2 %3)</translation>
    </message>
    <message>
        <source>the line went away</source>
        <translation>линия пропала</translation>
    </message>
    <message>
        <source>its reply does not fit the request</source>
        <translation>его ответ не подходит к запросу</translation>
    </message>
    <message>
        <source>no reply</source>
        <translation>нет ответа</translation>
    </message>
    <message>
        <source>%1: cannot open the port: %2</source>
        <translation>%1: не удалось открыть порт: %2</translation>
    </message>
    <message>
        <source>%1: model %2 %3 did not answer the reading of its configuration: %4</source>
        <translation>%1: модель %2 %3 не ответила на чтение настройки: %4</translation>
    </message>
    <message>
        <source>%1: answers, but is neither a model 740 nor a model 760</source>
        <translation>%1: отвечает, но это не модель 740 и не модель 760</translation>
    </message>
    <message>
        <source>interrupted (%1): %2</source>
        <translation>прервано (%1): %2</translation>
    </message>
    <message>
        <source>list the detectors that answer in a range of addresses</source>
        <translation>список датчиков, отвечающих в диапазоне адресов</translation>
    </message>
    <message>
        <source>identity and configuration of the detector at an address</source>
        <translation>данные и настройка датчика по адресу</translation>
    </message>
    <message>
        <source>set range, thresholds or magnetic-calibration concentration, then read back</source>
        <translation>запись диапазона, порогов или концентрации магнитной калибровки с проверочным чтением</translation>
    </message>
    <message>
        <source>change a detector&apos;s address, speed and parity</source>
        <translation>смена адреса, скорости и чётности датчика</translation>
    </message>
    <message>
        <source>scan one or several lines at once and read every detector found</source>
        <translation>опрос одной или нескольких линий сразу с чтением каждого найденного датчика</translation>
    </message>
    <message>
        <source>check the chain of the service journal&apos;s events</source>
        <translation>проверка цепочки событий журнала обслуживания</translation>
    </message>
    <message>
        <source>port</source>
        <translation>порт</translation>
    </message>
    <message>
        <source>Line speed, 1200..115200 bit/s (default 19200).</source>
        <translation>Скорость линии, 1200..115200 бит/с (по умолчанию 19200).</translation>
    </message>
    <message>
        <source>baud</source>
        <translation>бод</translation>
    </message>
    <message>
        <source>none, odd or even (default even).</source>
        <translation>none (нет), odd (нечет) или even (чет); по умолчанию even.</translation>
    </message>
    <message>
        <source>parity</source>
        <translation>чётность</translation>
    </message>
    <message>
        <source>1, 1.5 or 2 (default 1).</source>
        <translation>1, 1.5 или 2 (по умолчанию 1).</translation>
    </message>
    <message>
        <source>Take each reply as soon as it is in and give up on a silent detector after --timeout, instead of the detectors&apos; schedule of about 0.66 s per silent address. The same requests are sent; an address whose reply came late or did not fit is asked again on the full schedule before it is taken for silent. Writes and their read-back keep the schedule.</source>
        <translation>Принимать каждый ответ сразу, как он пришёл, и не ждать молчащий датчик дольше --timeout вместо расписания датчиков (около 0,66 с на молчащий адрес). Запросы те же; адрес, ответ которого опоздал или не подошёл, опрашивается снова по полному расписанию, прежде чем считаться молчащим. Запись и проверочное чтение идут по расписанию.</translation>
    </message>
    <message>
        <source>With --fast: milliseconds to wait for a reply (default 100).</source>
        <translation>С --fast: сколько миллисекунд ждать ответа (по умолчанию 100).</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>мс</translation>
    </message>
    <message>
        <source>Print one JSON document at the end.</source>
        <translation>Вывести в конце один документ JSON.</translation>
    </message>
    <message>
        <source>Print one JSON object a line, each as its detector is done.</source>
        <translation>Выводить по объекту JSON в строке, каждый по готовности его датчика.</translation>
    </message>
    <message>
        <source>Print CSV, each row as its detector is done.</source>
        <translation>Выводить CSV, каждую строку по готовности её датчика.</translation>
    </message>
    <message>
        <source>Refuse to run (status 2) when the service journal cannot be written, instead of a warning.</source>
        <translation>Не работать (код 2), если в журнал обслуживания нельзя писать, вместо предупреждения.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Показать эту справку.</translation>
    </message>
    <message>
        <source>First address (default 1).</source>
        <translation>Первый адрес (по умолчанию 1).</translation>
    </message>
    <message>
        <source>address</source>
        <translation>адрес</translation>
    </message>
    <message>
        <source>Last address (default 247).</source>
        <translation>Последний адрес (по умолчанию 247).</translation>
    </message>
    <message>
        <source>The detector&apos;s address, 1..247.</source>
        <translation>Адрес датчика, 1..247.</translation>
    </message>
    <message>
        <source>Addresses: 2 or 2,5,9 or 10-12.</source>
        <translation>Адреса: 2, или 2,5,9, или 10-12.</translation>
    </message>
    <message>
        <source>list</source>
        <translation>список</translation>
    </message>
    <message>
        <source>Upper limit of the measuring range, %vol.</source>
        <translation>Верхний предел диапазона измерений, % об.</translation>
    </message>
    <message>
        <source>value</source>
        <translation>значение</translation>
    </message>
    <message>
        <source>Threshold 1, %vol.</source>
        <translation>Порог 1, % об.</translation>
    </message>
    <message>
        <source>Threshold 2, %vol.</source>
        <translation>Порог 2, % об.</translation>
    </message>
    <message>
        <source>Gas concentration of the magnetic calibration, %vol.</source>
        <translation>Концентрация газа при магнитной калибровке, % об.</translation>
    </message>
    <message>
        <source>The detector&apos;s address now, 1..247.</source>
        <translation>Нынешний адрес датчика, 1..247.</translation>
    </message>
    <message>
        <source>Its new address, 1..247.</source>
        <translation>Его новый адрес, 1..247.</translation>
    </message>
    <message>
        <source>Its new speed, 1200..57600 (default: --speed).</source>
        <translation>Его новая скорость, 1200..57600 (по умолчанию --speed).</translation>
    </message>
    <message>
        <source>Its new parity, none, odd or even (default: --parity).</source>
        <translation>Его новая чётность: none, odd или even (по умолчанию --parity).</translation>
    </message>
    <message>
        <source>Move it to --new-address even when something answers there.</source>
        <translation>Перевести его на --new-address, даже если там кто-то отвечает.</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: a long option takes two dashes: --%2</source>
        <translation>«%1»: длинный параметр пишется с двумя дефисами: --%2</translation>
    </message>
    <message>
        <source>--%1 given more than once: %2</source>
        <translation>--%1 указан больше одного раза: %2</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>Использование: %1</translation>
    </message>
    <message>
        <source>The journal is BGK_JOURNAL, else the default one. Each event&apos;s link is computed again over the link of the event before it and its own content; a whole chain prints the number of events and the last event&apos;s id and link.</source>
        <translation>Журнал задаёт BGK_JOURNAL, иначе берётся журнал по умолчанию. Звено каждого события вычисляется заново по звену предыдущего события и его собственному содержимому; для целой цепочки выводятся число событий, номер и звено последнего события.</translation>
    </message>
    <message>
        <source>Exit status: 0 the chain is intact, 1 it breaks at the event named (that event was changed, or one before it removed or changed), 2 the journal cannot be read.</source>
        <translation>Код выхода: 0 цепочка цела, 1 она прерывается на названном событии (это событие изменено или одно из событий до него удалено или изменено), 2 журнал не читается.</translation>
    </message>
    <message>
        <source>bgk scan [--port P] [--from N] [--to M] [line options]</source>
        <translation>bgk scan [--port П] [--from N] [--to M] [параметры линии]</translation>
    </message>
    <message>
        <source>bgk read --address N [--port P] [line options]</source>
        <translation>bgk read --address N [--port П] [параметры линии]</translation>
    </message>
    <message>
        <source>bgk write --address LIST [--range V] [--limit1 V] [--limit2 V] [--magcal V] [--force] [--port P] [line options]</source>
        <translation>bgk write --address СПИСОК [--range З] [--limit1 З] [--limit2 З] [--magcal З] [--force] [--port П] [параметры линии]</translation>
    </message>
    <message>
        <source>Values take a point or a comma as the decimal separator, in any locale. Every detector of the list is identified and read, and every value converted, before the first write: a value no register can hold (status 2), or a detector that does not answer (status 1), stops the call with nothing written anywhere. The values are written in the order range, limit1, limit2, magcal, 300 ms apart, as the panels write them; a model 760&apos;s thresholds and magnetic-calibration concentration go as per-mille of its range: of the new one when --range is given too, written once the detector holds it. Then everything is read back; a value is confirmed when its echo came and the detector holds the value asked, rounded to its register&apos;s step. A threshold above the upper limit of the range (the new one when --range is given too) can never set off its alarm: it is refused (status 2) unless --force is given, and the journal records the override.</source>
        <translation>Значения принимаются с точкой или запятой при любой локали. До первой записи каждый датчик списка опознаётся и читается, а каждое значение пересчитывается: значение, которое не помещается в регистр (код 2), или датчик, который не отвечает (код 1), останавливают вызов, и ничего никуда не записывается. Значения записываются в порядке range, limit1, limit2, magcal с паузой 300 мс, как их записывают панели; пороги и концентрация магнитной калибровки модели 760 передаются в промилле её диапазона: нового, если задан и --range, и тогда записываются, когда датчик уже хранит новый диапазон. Затем всё читается обратно; значение подтверждено, если пришло эхо записи и датчик хранит заданное значение, округлённое до шага его регистра. Порог выше верхнего предела диапазона (нового, если задан и --range) никогда не включит сигнализацию: он отклоняется (код 2), если не задан --force, а журнал записывает, что запись сделана вопреки предупреждению.</translation>
    </message>
    <message>
        <source>Write a threshold above the upper limit of the range too.</source>
        <translation>Записать и порог выше верхнего предела диапазона.</translation>
    </message>
    <message>
        <source>%1: %2 %3 is above the upper limit of the range, %4: its alarm can never go off; --force writes it — nothing written</source>
        <translation>%1: %2 %3 выше верхнего предела диапазона %4: сигнализация по нему не сработает; --force записывает его — ничего не записано</translation>
    </message>
    <message>
        <source>bgk set-interface --address N [--new-address M] [--new-speed B] [--new-parity P] [--force] [--port P] [line options]</source>
        <translation>bgk set-interface --address N [--new-address M] [--new-speed С] [--new-parity Ч] [--force] [--port П] [параметры линии]</translation>
    </message>
    <message>
        <source>The detector is identified first: a device that is neither model is refused, as read refuses it. A new address where anything answers is refused (status 2) unless --force is given. Then one write of register 0, confirmed only by the detector&apos;s exact echo. The detector answers at its new address, speed and parity from then on.</source>
        <translation>Сначала датчик опознаётся: устройство другой модели не принимается, как и в read. Новый адрес, по которому кто-то отвечает, не принимается (код 2) без --force. Затем одна запись регистра 0, подтверждённая только точным эхом датчика. С этого момента датчик отвечает по новому адресу, с новой скоростью и чётностью.</translation>
    </message>
    <message>
        <source>bgk survey [--port P]... [--from N] [--to M] [line options]</source>
        <translation>bgk survey [--port П]... [--from N] [--to M] [параметры линии]</translation>
    </message>
    <message>
        <source>Several --port options survey their lines at once, one worker each.</source>
        <translation>Несколько параметров --port опрашивают свои линии одновременно, каждую свой процесс.</translation>
    </message>
    <message>
        <source>Exit status: 0 all confirmed, 1 a detector did not answer or did not confirm, 2 a usage, port, journal or output error, 130, 143 or 129 ended by SIGINT, SIGTERM or SIGHUP after the detector under way.</source>
        <translation>Код выхода: 0 всё подтверждено, 1 датчик не ответил или не подтвердил, 2 ошибка вызова, порта, журнала или вывода, 130, 143 или 129 прервано сигналом SIGINT, SIGTERM или SIGHUP после текущего датчика.</translation>
    </message>
    <message>
        <source>bgk COMMAND [options]</source>
        <translation>bgk КОМАНДА [параметры]</translation>
    </message>
    <message>
        <source>Service of model 740 and model 760 gas detectors on RS-485 lines (Modbus RTU).</source>
        <translation>Обслуживание газоанализаторов моделей 740 и 760 на линиях RS-485 (Modbus RTU).</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Команды:</translation>
    </message>
    <message>
        <source>&apos;bgk help COMMAND&apos; or &apos;bgk COMMAND --help&apos; lists the options of a command; &apos;bgk --version&apos; tells the version. Output is an aligned table, or CSV with --csv, JSON lines with --json-lines (each row as its detector is done), or one JSON document with --json; progress goes to the terminal only.</source>
        <translation>«bgk help КОМАНДА» или «bgk КОМАНДА --help» перечисляет параметры команды; «bgk --version» сообщает версию. Вывод — выровненная таблица, либо CSV с --csv, строки JSON с --json-lines (каждая по готовности её датчика), либо один документ JSON с --json; ход работы показывается только на терминале.</translation>
    </message>
    <message>
        <source>Exit status: 0 all confirmed, 1 a detector did not answer or did not confirm, 2 a usage, port, journal or output error, 130, 143 or 129 ended by SIGINT, SIGTERM or SIGHUP; a failure prints one line naming the line and the address.</source>
        <translation>Код выхода: 0 всё подтверждено, 1 датчик не ответил или не подтвердил, 2 ошибка вызова, порта, журнала или вывода, 130, 143 или 129 прервано сигналом SIGINT, SIGTERM или SIGHUP; о каждой неудаче выводится строка с линией и адресом.</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>не указана команда</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>неизвестная команда «%1»</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>лишний аргумент «%1»</translation>
    </message>
    <message>
        <source>%1 exclude each other</source>
        <translation>%1 исключают друг друга</translation>
    </message>
    <message>
        <source> and </source>
        <translation> и </translation>
    </message>
    <message>
        <source>--speed: one of %1</source>
        <translation>--speed: одно из %1</translation>
    </message>
    <message>
        <source>--parity: none, odd or even</source>
        <translation>--parity: none, odd или even</translation>
    </message>
    <message>
        <source>--stop-bits: 1, 1.5 or 2</source>
        <translation>--stop-bits: 1, 1.5 или 2</translation>
    </message>
    <message>
        <source>--timeout: milliseconds, 1..60000</source>
        <translation>--timeout: миллисекунды, 1..60000</translation>
    </message>
    <message>
        <source>--timeout goes with --fast</source>
        <translation>--timeout задаётся только вместе с --fast</translation>
    </message>
    <message>
        <source>--port: one line only; survey takes several</source>
        <translation>--port: только одна линия; несколько принимает survey</translation>
    </message>
    <message>
        <source>--port: empty</source>
        <translation>--port: пусто</translation>
    </message>
    <message>
        <source>--port %1 given twice</source>
        <translation>--port %1 указан дважды</translation>
    </message>
    <message>
        <source>--from: an address 1..247</source>
        <translation>--from: адрес 1..247</translation>
    </message>
    <message>
        <source>--to: an address 1..247</source>
        <translation>--to: адрес 1..247</translation>
    </message>
    <message>
        <source>--to comes before --from</source>
        <translation>--to меньше, чем --from</translation>
    </message>
    <message>
        <source>--address is needed</source>
        <translation>нужен --address</translation>
    </message>
    <message>
        <source>--address: addresses 1..247, as 2 or 2,5,9 or 10-12</source>
        <translation>--address: адреса 1..247, например 2, или 2,5,9, или 10-12</translation>
    </message>
    <message>
        <source>--%1: &apos;%2&apos; is not a number</source>
        <translation>--%1: «%2» — не число</translation>
    </message>
    <message>
        <source>nothing to write: give --range, --limit1, --limit2 or --magcal</source>
        <translation>нечего записывать: укажите --range, --limit1, --limit2 или --magcal</translation>
    </message>
    <message>
        <source>--address: one address 1..247</source>
        <translation>--address: один адрес 1..247</translation>
    </message>
    <message>
        <source>--new-address: an address 1..247</source>
        <translation>--new-address: адрес 1..247</translation>
    </message>
    <message>
        <source>--new-speed: one of 1200 2400 4800 9600 19200 38400 57600</source>
        <translation>--new-speed: одно из 1200 2400 4800 9600 19200 38400 57600</translation>
    </message>
    <message>
        <source>--new-parity: none, odd or even</source>
        <translation>--new-parity: none, odd или even</translation>
    </message>
    <message>
        <source>nothing to change: give --new-address, --new-speed or --new-parity</source>
        <translation>нечего менять: укажите --new-address, --new-speed или --new-parity</translation>
    </message>
    <message>
        <source>%1: answered the probe, but not the identification: %2</source>
        <translation>%1: ответил на опрос, но не на опознание: %2</translation>
    </message>
    <message>
        <source>%1: reading address %2</source>
        <translation>%1: чтение адреса %2</translation>
    </message>
    <message>
        <source>%1: addresses %2..%3 not scanned</source>
        <translation>%1: адреса %2..%3 не опрошены</translation>
    </message>
    <message>
        <source>%1: address %2 of %3..%4, found: %5</source>
        <translation>%1: адрес %2 из %3..%4, найдено: %5</translation>
    </message>
    <message>
        <source>%1: the line went away during the scan, at address %2</source>
        <translation>%1: линия пропала во время опроса, на адресе %2</translation>
    </message>
    <message>
        <source>%1: no detector answered at addresses %2..%3</source>
        <translation>%1: ни один датчик не ответил по адресам %2..%3</translation>
    </message>
    <message>
        <source>%1: no detector answered at addresses %2..%3 (replies that do not fit their requests came)</source>
        <translation>%1: ни один датчик не ответил по адресам %2..%3 (приходили ответы, не подходящие к запросам)</translation>
    </message>
    <message>
        <source>%1: replies that do not fit their requests at addresses %2: a detector there may have been missed</source>
        <translation>%1: ответы, не подходящие к запросам, по адресам %2: датчик там мог быть пропущен</translation>
    </message>
    <message>
        <source>%1: replies that do not fit their requests at address %2: a detector there may have been missed</source>
        <translation>%1: ответы, не подходящие к запросам, по адресу %2: датчик там мог быть пропущен</translation>
    </message>
    <message>
        <source>surveying several lines at once: %1</source>
        <translation>одновременный опрос линий: %1</translation>
    </message>
    <message>
        <source>%1: the survey of this line failed</source>
        <translation>%1: опрос этой линии не удался</translation>
    </message>
    <message>
        <source>%1 not read</source>
        <translation>%1 не прочитан</translation>
    </message>
    <message>
        <source>%1: did not answer the reading of its configuration: %2 — nothing written</source>
        <translation>%1: не ответил на чтение настройки: %2 — ничего не записано</translation>
    </message>
    <message>
        <source>%1: range %2: %3 — nothing written</source>
        <translation>%1: диапазон %2: %3 — ничего не записано</translation>
    </message>
    <message>
        <source>%1: %2 %3: %4 — nothing written</source>
        <translation>%1: %2 %3: %4 — ничего не записано</translation>
    </message>
    <message>
        <source>the new range is not confirmed</source>
        <translation>новый диапазон не подтверждён</translation>
    </message>
    <message>
        <source>interrupted (%1)</source>
        <translation>прервано (%1)</translation>
    </message>
    <message>
        <source>%1: %2 not written: %3</source>
        <translation>%1: %2 не записано: %3</translation>
    </message>
    <message>
        <source>no echo of the write</source>
        <translation>нет эха записи</translation>
    </message>
    <message>
        <source>no reply to the read-back</source>
        <translation>нет ответа на проверочное чтение</translation>
    </message>
    <message>
        <source>read back %1 (%2), asked %3 (%4)</source>
        <translation>прочитано %1 (%2), задано %3 (%4)</translation>
    </message>
    <message>
        <source>%1: %2 not confirmed: %3</source>
        <translation>%1: %2 не подтверждено: %3</translation>
    </message>
    <message>
        <source>%1: not confirmed: the line went away</source>
        <translation>%1: не подтверждено: линия пропала</translation>
    </message>
    <message>
        <source>nothing written</source>
        <translation>ничего не записано</translation>
    </message>
    <message>
        <source>%1: nothing written to any of the %2 detectors</source>
        <translation>%1: ничего не записано ни в один из датчиков списка (%2)</translation>
    </message>
    <message>
        <source>%1 not written</source>
        <translation>%1 не записан</translation>
    </message>
    <message>
        <source>%1: addresses %2 not written</source>
        <translation>%1: адреса %2 не записаны</translation>
    </message>
    <message>
        <source>%1: a detector cannot be set to %2 bit/s; give --new-speed</source>
        <translation>%1: датчик нельзя перевести на %2 бит/с; укажите --new-speed</translation>
    </message>
    <message>
        <source>%1: the line went away</source>
        <translation>%1: линия пропала</translation>
    </message>
    <message>
        <source>%1: something answers at address %2 already; --force moves it there all the same — nothing written</source>
        <translation>%1: по адресу %2 уже кто-то отвечает; --force всё равно переведёт его туда — ничего не записано</translation>
    </message>
    <message>
        <source>%1: the change of address, speed and parity is not confirmed: %2</source>
        <translation>%1: смена адреса, скорости и чётности не подтверждена: %2</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>да</translation>
    </message>
    <message>
        <source>no</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>none</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>odd</source>
        <translation>нечет</translation>
    </message>
    <message>
        <source>even</source>
        <translation>чет</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>неизвестна</translation>
    </message>
    <message>
        <source>model</source>
        <translation>модель</translation>
    </message>
    <message>
        <source>modification</source>
        <translation>модификация</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>номер</translation>
    </message>
    <message>
        <source>speed</source>
        <translation>скорость</translation>
    </message>
    <message>
        <source>range</source>
        <translation>диапазон</translation>
    </message>
    <message>
        <source>limit1</source>
        <translation>порог1</translation>
    </message>
    <message>
        <source>limit2</source>
        <translation>порог2</translation>
    </message>
    <message>
        <source>magcal</source>
        <translation>магн.калибр</translation>
    </message>
    <message>
        <source>field</source>
        <translation>поле</translation>
    </message>
    <message>
        <source>before</source>
        <translation>было</translation>
    </message>
    <message>
        <source>word</source>
        <translation>слово</translation>
    </message>
    <message>
        <source>echo</source>
        <translation>эхо</translation>
    </message>
    <message>
        <source>read_back</source>
        <translation>прочитано</translation>
    </message>
    <message>
        <source>confirmed</source>
        <translation>подтверждено</translation>
    </message>
    <message>
        <source>new_address</source>
        <translation>новый_адрес</translation>
    </message>
    <message>
        <source>cannot write the output: %1</source>
        <translation>не удаётся записать вывод: %1</translation>
    </message>
    <message>
        <source>verify-journal takes no arguments; BGK_JOURNAL names the journal</source>
        <translation>verify-journal не принимает аргументов; журнал задаёт BGK_JOURNAL</translation>
    </message>
    <message>
        <source>no journal is kept: %1</source>
        <translation>журнал не ведётся: %1</translation>
    </message>
    <message>
        <source>the journal %1 cannot be written (%2); %3</source>
        <translation>в журнал %1 нельзя писать (%2); %3</translation>
    </message>
    <message>
        <source>the journal %1 cannot be written (%2); with --require-journal nothing is sent</source>
        <translation>в журнал %1 нельзя писать (%2); с --require-journal ничего не отправляется</translation>
    </message>
    <message>
        <source>its events are lost</source>
        <translation>его события теряются</translation>
    </message>
    <message>
        <source>its events are kept in %1 until it can be</source>
        <translation>его события хранятся в %1, пока писать нельзя</translation>
    </message>
    <message>
        <source>console closed</source>
        <translation>консоль закрыта</translation>
    </message>
    <message>
        <source>session ending</source>
        <translation>сеанс завершается</translation>
    </message>
    <message>
        <source>the register of test-gas cylinders: add, list, retire</source>
        <translation>реестр баллонов с поверочными газовыми смесями: добавить, список, списать</translation>
    </message>
    <message>
        <source>the permitted errors per model and sub-range: set, list</source>
        <translation>пределы допускаемой погрешности по моделям и поддиапазонам: задать, список</translation>
    </message>
    <message>
        <source>the organisation and the interval between checks</source>
        <translation>организация и интервал между проверками</translation>
    </message>
    <message>
        <source>make a detector&apos;s protocol from the journal, or list them</source>
        <translation>протокол прибора по журналу или список протоколов</translation>
    </message>
    <message>
        <source>the detectors overdue or due soon, and those without a protocol</source>
        <translation>приборы с просроченной или близкой проверкой и приборы без протокола</translation>
    </message>
    <message>
        <source>The records are rows of the service journal (BGK_JOURNAL, else the default one), never changed: a later row of the same cylinder, limit or setting wins. Numbers take a point or a comma. &apos;man bgk&apos; tells the options.</source>
        <translation>Записи — строки журнала обслуживания (BGK_JOURNAL, иначе журнал по умолчанию), они не изменяются: действует более поздняя строка того же баллона, предела или настройки. Числа принимаются с точкой или запятой. Параметры описаны в «man bgk».</translation>
    </message>
    <message>
        <source>Exit status: 0 done, 1 a protocol refused (nothing stored) or a detector overdue (due), 2 a usage, journal or output error.</source>
        <translation>Код выхода: 0 выполнено, 1 протокол отклонён (ничего не сохранено) или есть просроченный прибор (due), 2 ошибка вызова, журнала или вывода.</translation>
    </message>
    <message>
        <source>Print one JSON document.</source>
        <translation>Вывести один документ JSON.</translation>
    </message>
    <message>
        <source>Print CSV.</source>
        <translation>Вывести CSV.</translation>
    </message>
    <message>
        <source>The certificate (passport) number.</source>
        <translation>Номер паспорта (сертификата).</translation>
    </message>
    <message>
        <source>text</source>
        <translation>текст</translation>
    </message>
    <message>
        <source>The cylinder&apos;s number.</source>
        <translation>Номер баллона.</translation>
    </message>
    <message>
        <source>The component (free text, e.g. methane).</source>
        <translation>Компонент, например метан.</translation>
    </message>
    <message>
        <source>The certified concentration, %vol.</source>
        <translation>Аттестованная концентрация, % об.</translation>
    </message>
    <message>
        <source>Its expanded uncertainty, %vol.</source>
        <translation>Её расширенная неопределённость, % об.</translation>
    </message>
    <message>
        <source>The expiry date, YYYY-MM-DD.</source>
        <translation>Срок годности, ГГГГ-ММ-ДД.</translation>
    </message>
    <message>
        <source>date</source>
        <translation>дата</translation>
    </message>
    <message>
        <source>A zero gas.</source>
        <translation>Нулевой газ.</translation>
    </message>
    <message>
        <source>A note.</source>
        <translation>Примечание.</translation>
    </message>
    <message>
        <source>give the passport number of one cylinder</source>
        <translation>укажите номер паспорта одного баллона</translation>
    </message>
    <message>
        <source>unknown action &apos;%1&apos;: add, list or retire</source>
        <translation>неизвестное действие «%1»: add, list или retire</translation>
    </message>
    <message>
        <source>--%1 is needed</source>
        <translation>нужен --%1</translation>
    </message>
    <message>
        <source>--conc: a concentration 0..100 %vol</source>
        <translation>--conc: концентрация 0..100 % об.</translation>
    </message>
    <message>
        <source>--uncertainty: a number not below 0</source>
        <translation>--uncertainty: число не меньше 0</translation>
    </message>
    <message>
        <source>--expires: a date YYYY-MM-DD</source>
        <translation>--expires: дата ГГГГ-ММ-ДД</translation>
    </message>
    <message>
        <source>740 or 760.</source>
        <translation>740 или 760.</translation>
    </message>
    <message>
        <source>The sub-range of the certified concentration, %vol: FROM-TO.</source>
        <translation>Поддиапазон аттестованной концентрации, % об.: ОТ-ДО.</translation>
    </message>
    <message>
        <source>An absolute limit, in --unit.</source>
        <translation>Абсолютный предел в единицах --unit.</translation>
    </message>
    <message>
        <source>vol (%vol) or lel (%LEL, a model 760).</source>
        <translation>vol (% об.) или lel (% НКПР, модель 760).</translation>
    </message>
    <message>
        <source>unit</source>
        <translation>единица</translation>
    </message>
    <message>
        <source>A relative limit, %.</source>
        <translation>Относительный предел, %.</translation>
    </message>
    <message>
        <source>percent</source>
        <translation>процент</translation>
    </message>
    <message>
        <source>unknown action &apos;%1&apos;: set or list</source>
        <translation>неизвестное действие «%1»: set или list</translation>
    </message>
    <message>
        <source>--model: 740 or 760</source>
        <translation>--model: 740 или 760</translation>
    </message>
    <message>
        <source>--range: FROM-TO in %vol, FROM below TO</source>
        <translation>--range: ОТ-ДО в % об., ОТ меньше ДО</translation>
    </message>
    <message>
        <source>give --absolute with --unit, or --relative</source>
        <translation>укажите --absolute с --unit или --relative</translation>
    </message>
    <message>
        <source>the limit: a number above 0</source>
        <translation>предел: число больше 0</translation>
    </message>
    <message>
        <source>--unit: vol, or lel for a model 760</source>
        <translation>--unit: vol или lel для модели 760</translation>
    </message>
    <message>
        <source>--unit goes with --absolute</source>
        <translation>--unit задаётся только вместе с --absolute</translation>
    </message>
    <message>
        <source>One detector&apos;s interval.</source>
        <translation>Интервал одного прибора.</translation>
    </message>
    <message>
        <source>give a setting and its value: organisation TEXT or interval-months N</source>
        <translation>укажите настройку и значение: organisation ТЕКСТ или interval-months N</translation>
    </message>
    <message>
        <source>The detector&apos;s serial number.</source>
        <translation>Заводской номер прибора.</translation>
    </message>
    <message>
        <source>Print the whole protocol as JSON.</source>
        <translation>Вывести весь протокол в JSON.</translation>
    </message>
    <message>
        <source>The cylinders applied, by passport number, separated by commas.</source>
        <translation>Поданные баллоны, номера паспортов через запятую.</translation>
    </message>
    <message>
        <source>The visit&apos;s start, local time YYYY-MM-DD HH:MM (default: the detector&apos;s latest session in the gas-calibration window).</source>
        <translation>Начало визита, местное время ГГГГ-ММ-ДД ЧЧ:ММ (по умолчанию — последний сеанс прибора в окне калибровки по газу).</translation>
    </message>
    <message>
        <source>time</source>
        <translation>время</translation>
    </message>
    <message>
        <source>The visit&apos;s end, local time.</source>
        <translation>Конец визита, местное время.</translation>
    </message>
    <message>
        <source>Ambient temperature, °C.</source>
        <translation>Температура окружающей среды, °C.</translation>
    </message>
    <message>
        <source>Ambient pressure, kPa.</source>
        <translation>Атмосферное давление, кПа.</translation>
    </message>
    <message>
        <source>Relative humidity, %.</source>
        <translation>Относительная влажность, %.</translation>
    </message>
    <message>
        <source>Who did it (default: the user&apos;s full name).</source>
        <translation>Кто выполнил (по умолчанию — полное имя пользователя).</translation>
    </message>
    <message>
        <source>name</source>
        <translation>имя</translation>
    </message>
    <message>
        <source>The entry number in the state register of verifications.</source>
        <translation>Номер записи в государственном реестре поверок.</translation>
    </message>
    <message>
        <source>The number of the protocol this one corrects.</source>
        <translation>Номер протокола, который исправляет этот.</translation>
    </message>
    <message>
        <source>number</source>
        <translation>номер</translation>
    </message>
    <message>
        <source>unknown action &apos;%1&apos;: make or list</source>
        <translation>неизвестное действие «%1»: make или list</translation>
    </message>
    <message>
        <source>--serial is needed</source>
        <translation>нужен --serial</translation>
    </message>
    <message>
        <source>--gas is needed: the cylinders applied</source>
        <translation>нужен --gas: поданные баллоны</translation>
    </message>
    <message>
        <source>--from and --to go together</source>
        <translation>--from и --to задаются вместе</translation>
    </message>
    <message>
        <source>--from, --to: local times YYYY-MM-DD HH:MM, --from first</source>
        <translation>--from, --to: местное время ГГГГ-ММ-ДД ЧЧ:ММ, --from раньше</translation>
    </message>
    <message>
        <source>--temperature, --pressure, --humidity: numbers</source>
        <translation>--temperature, --pressure, --humidity: числа</translation>
    </message>
    <message>
        <source>Days ahead (default 30).</source>
        <translation>Дней вперёд (по умолчанию 30).</translation>
    </message>
    <message>
        <source>days</source>
        <translation>дни</translation>
    </message>
    <message>
        <source>--within: days, 0..3660</source>
        <translation>--within: дни, 0..3660</translation>
    </message>
    <message>
        <source>an action is needed</source>
        <translation>нужно действие</translation>
    </message>
    <message>
        <source>A line over the network (tcp://, rfc2217://, mbtcp://HOST:PORT): milliseconds added to the reply wait, instead of twice the connection&apos;s round trip and 50 ms.</source>
        <translation>Линия по сети (tcp://, rfc2217://, mbtcp://ХОСТ:ПОРТ): миллисекунды, добавляемые к ожиданию ответа, вместо двойного времени оборота соединения и 50 мс.</translation>
    </message>
    <message>
        <source>Write every frame sent and received to FILE.</source>
        <translation>Записывать каждый отправленный и принятый кадр в ФАЙЛ.</translation>
    </message>
    <message>
        <source>file</source>
        <translation>файл</translation>
    </message>
    <message>
        <source>--net-timeout: milliseconds, 0..60000</source>
        <translation>--net-timeout: миллисекунды, 0..60000</translation>
    </message>
    <message>
        <source>--trace: one line only</source>
        <translation>--trace: только одна линия</translation>
    </message>
    <message>
        <source>%1: %2: outcome unknown: %3</source>
        <translation>%1: %2: исход неизвестен: %3</translation>
    </message>
    <message>
        <source>A line: Com1..Com9, a device path, or tcp://, rfc2217:// or mbtcp://HOST:PORT; repeat for several lines surveyed at once (default Com4).</source>
        <translation>Линия: Com1..Com9, путь к устройству или tcp://, rfc2217:// или mbtcp://ХОСТ:ПОРТ; повторите для нескольких линий, опрашиваемых одновременно (по умолчанию Com4).</translation>
    </message>
    <message>
        <source>The line: Com1..Com9, a device path, or tcp://, rfc2217:// or mbtcp://HOST:PORT (default Com4).</source>
        <translation>Линия: Com1..Com9, путь к устройству или tcp://, rfc2217:// или mbtcp://ХОСТ:ПОРТ (по умолчанию Com4).</translation>
    </message>
</context>
</TS>
