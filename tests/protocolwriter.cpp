// A program that stores protocols as the tool does, for the records' tests:
// protocolwriter COUNT stores COUNT protocols of detector LV1001 dated
// 2026-03-02 into the journal BGK_JOURNAL names and prints each number it
// was given.
#include "books.h"

#include <cstdio>

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    journal::Location location;
    QString error;
    if (!journal::Location::fromEnvironment(&location, &error))
        return 2;
    journal::Store store(location);
    if (!store.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error()));
        return 1;
    }
    records::Books books(&store);
    const int count = QByteArray(argv[1]).toInt();
    for (int i = 0; i < count; ++i) {
        records::Protocol p;
        p.serial = QStringLiteral("LV1001");
        p.model = QStringLiteral("740");
        p.date = QDate(2026, 3, 2);
        p.nextDue = p.date.addMonths(12);
        if (!books.storeProtocol(&p)) {
            std::fprintf(stderr, "%s\n", qPrintable(books.error()));
            return 1;
        }
        std::printf("%s\n", qPrintable(p.number));
        std::fflush(stdout);
    }
    return 0;
}
