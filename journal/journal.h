// The service journal: what the tool read from, wrote to and calibrated in
// every detector it touched, one event per row, kept when it happens.
//
// Windows and the command-line program call the recording functions below.
// Until a program opens a journal (journal::open, see recorder.h) every call
// is accepted and does nothing, so that a caller never has to ask whether a
// journal is there; the tests of the windows run that way.
//
// Recording never raises, never stands in the way of the service and may be
// called from any thread. Values are passed as the tool shows them.
#pragma once

#include <functional>

#include <QDateTime>
#include <QList>
#include <QString>

namespace journal {

enum class Kind {
    Connect,             // a connection attempt and its outcome
    ConfigRead,          // one configuration value read when a panel is shown
    ConfigWrite,         // one value written by "Записать"
    InterfaceChange,     // address, speed and parity changed by the settings dialog
    CurrentCalibration,  // a current-output calibration point of a model 740
    GasCalibration,      // a zero or span command
    LiveReading,         // a live concentration of the gas calibration window
    Search,              // an address search
    // The records of visits (records/), kept as rows of the journal:
    Cylinder,            // a test-gas cylinder added or retired
    Limit,               // a permitted error of a model over a sub-range
    Setting,             // a setting of the records (organisation, interval)
    Location,            // where a detector is installed, as typed
    Protocol,            // a check or calibration protocol
    Override,            // a value written although the tool warned against it
};
inline constexpr int kindCount = 14;

// The stable name kept in the database and the exports ("connect", ...).
QString kindName(Kind kind);
bool kindFromName(const QString& name, Kind* kind);
// The words the journal window and the report show for it.
QString kindTitle(Kind kind);

// The line and the detector an event concerns, as far as known then.
struct Context
{
    QString port;          // device path, "/dev/ttyUSB3"
    int speed = 0;         // bit/s, 0 unknown
    QString parity;        // as the connection window shows it: "нет", "нечет", "чет"
    int address = 0;       // Modbus address, 0 unknown
    QString model;         // "740", "760"; empty until known
    QString modification;  // "мод.2"
    QString serial;        // "LV…"; empty until known
};

// One row of the journal. The meaning of the free fields per kind:
//   Connect             outcome: "740", "760", "нет детектора", "нет порта"
//   ConfigRead          field; value as shown, or outcome "нет ответа"
//   ConfigWrite         field, before (as last read), value sent, word,
//                       readBack, outcome "подтверждено" / "не подтверждено"
// A frame that changes a detector (ConfigWrite, InterfaceChange,
// CurrentCalibration, GasCalibration) is recorded twice: before it leaves,
// with what is sent and the outcome "отправлено"; then its outcome, a row of
// its own naming the first one in sentUid. Rows are never changed.
//   InterfaceChange     before "адрес скорость чётность", value the same for
//                       the new settings, word, outcome as above
//   CurrentCalibration  field (the point, "4 мА" / "20 мА"), value typed and
//                       saved, word, outcome as above
//   GasCalibration      field "ноль" / "концентрация", value typed, word,
//                       outcome "Готово" / "Датчик не ответил"
//   LiveReading         value as shown, number in %vol
//   Search              field "от–до", value the addresses found
//   Cylinder, Limit, Setting, Location, Protocol
//                       field the record's key (passport, model and
//                       sub-range, setting's name, protocol's number), value
//                       its content (JSON for a cylinder, limit and
//                       protocol), before the protocol it replaces, outcome
//                       a word for people ("добавлен", "списан", the verdict),
//                       readBack a protocol's date and next due date;
//                       the context names the detector it concerns
//   Override            recorded just before the write it lets through:
//                       field, value to be written, before the upper limit
//                       of the range it is above, outcome who let it
//                       through: overrideConfirmedText or overrideForcedText
struct Event
{
    Kind kind = Kind::Connect;
    QDateTime time;        // UTC; recording fills it in when invalid
    int utcOffset = 0;     // seconds east of UTC, local time at that moment
    QString login;         // operator's login name
    QString host;
    Context context;
    QString field;
    QString before;
    QString value;
    int word = -1;         // register word sent, -1 when none
    QString readBack;
    QString outcome;
    double number = 0;     // a number for plots, when hasNumber
    bool hasNumber = false;
    QString uid;           // unique per event; recording fills it in
    QString sentUid;       // an outcome: the uid of the row "отправлено" it completes
    // A row "отправлено" as the journal gives it back: whether the row of its
    // outcome is there too. Without it the write may or may not have landed.
    bool outcomeKnown = true;
    // As the journal gives it back: the row's number and its link of the chain.
    qint64 id = 0;
    QString chain;

    bool isSent() const;
};

// Outcome words.
inline const char* const confirmedText = "подтверждено";
inline const char* const notConfirmedText = "не подтверждено";
inline const char* const noReplyText = "нет ответа";
inline const char* const noDetectorText = "нет детектора";
inline const char* const noPortText = "нет порта";
inline const char* const sentText = "отправлено";
// A row "отправлено" whose outcome was never recorded (the program ended
// between the frame and its outcome), as the window and exports show it.
inline const char* const unknownOutcomeText = "исход неизвестен";
// Who let a threshold above the range through: the person at the panel, who
// answered the question "Да", or bgk write's --force.
inline const char* const overrideConfirmedText = "подтверждено в окне";
inline const char* const overrideForcedText = "--force";

// Records one event as it happens. Fills in time, offset, login, host and
// uid when empty, and the context from the current one when its port is
// empty. Does nothing when no journal is open.
void record(Event event);

// The current context. The program installs a source that reads the current
// connection; the detector (model, modification, serial) is kept here from
// the last successful connection until the panel closes.
void setContextSource(std::function<Context()> source);
void setDetector(const QString& model, const QString& serial);
void clearDetector();
Context currentContext();

// The events the tool records, in the words above. Each ...Sent call is
// made just before the frame leaves and returns the uid its outcome names.
void connectionAttempt(const QString& outcome);
void configRead(const QString& field, const QString& shown, bool replied);
QString configWriteSent(const QString& field, const QString& before, const QString& sent, int word);
void configWrite(const QString& field, const QString& before, const QString& sent, int word,
                 const QString& readBack, bool confirmed, const QString& sentUid);
QString interfaceChangeSent(int oldAddress, int oldSpeed, const QString& oldParity, int newAddress,
                            int newSpeed, const QString& newParity, int word);
void interfaceChange(int oldAddress, int oldSpeed, const QString& oldParity, int newAddress,
                     int newSpeed, const QString& newParity, int word, bool confirmed,
                     const QString& sentUid);
QString currentCalibrationSent(const QString& point, const QString& typed, int word);
void currentCalibration(const QString& point, const QString& typed, int word, bool confirmed,
                        const QString& sentUid);
QString gasCalibrationSent(const QString& command, const QString& typed, int word);
void gasCalibration(const QString& command, const QString& typed, int word, const QString& outcome,
                    const QString& sentUid);
// The two rows of any other frame that changes a detector: `event` as sent
// (recorded with the outcome "отправлено"), then with its outcome filled in.
QString recordSent(Event event);
void recordOutcome(Event event, const QString& sentUid);
// A threshold above the upper limit of the range, let through; `how` is
// overrideConfirmedText or overrideForcedText.
void thresholdOverride(const QString& field, const QString& value, const QString& range, const char* how);
void liveReading(const QString& shown, double percentVol, bool replied = true);
// A search runs on its own thread with its own line settings: the context
// is given.
void addressSearch(int from, int to, const QList<int>& found, const Context& line);

// The line part of a context from the connection window's selections (port
// item, speed item, parity item) and address text.
Context lineContext(int portItem, int speedItem, int parityItem, const QString& addressText);
// Installs the context source that reads the program's current connection.
void followCurrentConnection();

// Whether a journal is open in this program.
bool isOpen();

} // namespace journal
