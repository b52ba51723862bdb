/*
 * Turns one chain check into a line of text and a status. The location comes from the environment,
 * a Store opened for reading walks the chain, and its Verdict decides between the two outcomes; a
 * failure on the way ends early with 2.
 */
#include "verify.h"

#include "platform.h"
#include "store.h"

#include <QCoreApplication>

#include <cstdio>

namespace journal {

namespace {

// What the check says, in the run's language where the program loads a
// translation (bgk); the windows' program loads none.
struct VerifyText
{
    Q_DECLARE_TR_FUNCTIONS(Journal)
};

} // namespace

using platform::print;

int verifyCommand(const QString& program)
{
    Location location;
    QString error;
    if (!Location::fromEnvironment(&location, &error)) {
        print(stderr, QStringLiteral("%1: %2\n").arg(program, error));
        return 2;
    }
    Store store(location, Store::Access::Read);
    Store::Verdict verdict;
    // verify runs only once open has succeeded; either failure leaves its reason in store.error(),
    // so one message serves both.
    if (!store.open() || !store.verify(&verdict)) {
        print(stderr, QStringLiteral("%1: %2\n").arg(program, store.error()));
        return 2;
    }
    if (!verdict.intact) {
        print(stderr,
              VerifyText::tr("%1: %2: the chain breaks at event %3 (%4): that event was changed, "
                             "or one before it removed or changed\n")
                  .arg(program, location.shown())
                  .arg(verdict.brokenId)
                  .arg(verdict.brokenUid));
        return 1;
    }
    // An empty lastChain prints as a dash, so the line keeps its last field.
    print(stdout, VerifyText::tr("%1: %2 events, chain intact, last event %3 %4\n")
                      .arg(location.shown())
                      .arg(verdict.rows)
                      .arg(verdict.lastId)
                      .arg(verdict.lastChain.isEmpty() ? QStringLiteral("-")
                                                       : verdict.lastChain.toUpper()));
    return 0;
}

} // namespace journal
