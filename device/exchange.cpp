#include "exchange.h"

#include "func.h"
#include "registers.h"
#include "seams.h"

#include <atomic>
#include <deque>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>

namespace {

std::atomic<bool> lineBusy{false};

// Actions waiting for the line, and whether a run of them is already posted.
std::mutex deferredMutex;
std::deque<std::function<void()>> deferred;
bool runPosted = false;

// Runs the waiting actions while the line stays free. An action that takes
// the line itself has released it again when it returns; one that leaves
// it taken (it started a search) makes the rest wait for the next release.
void runDeferred()
{
    {
        const std::lock_guard<std::mutex> lock(deferredMutex);
        runPosted = false;
    }
    while (!BusyScope::busy()) {
        std::function<void()> action;
        {
            const std::lock_guard<std::mutex> lock(deferredMutex);
            if (deferred.empty())
                return;
            action = std::move(deferred.front());
            deferred.pop_front();
        }
        action();
    }
}

// Not from inside the release: the holder's handler is still on its way out
// and may be nested in another one's message processing. The posted run
// comes from the event loop; if it finds the line taken again, that
// holder's release posts the next one.
void postDeferredRun()
{
    QCoreApplication* app = QCoreApplication::instance();
    {
        const std::lock_guard<std::mutex> lock(deferredMutex);
        if (deferred.empty() || runPosted)
            return;
        runPosted = app != nullptr;
    }
    if (app != nullptr)
        QMetaObject::invokeMethod(app, &runDeferred, Qt::QueuedConnection);
    else
        runDeferred();
}

bool exchange(std::uint8_t address, std::uint8_t function, std::uint8_t reg, std::uint8_t hi,
              std::uint8_t lo, unsigned replyLength)
{
    Formin(address, function, 0, reg, hi, lo);
    writeport(bufT, 8);
    seams::processMessages();
    readport(replyLength);
    seams::processMessages();
    return ExitProcedure;
}

} // namespace

bool readRegisters(std::uint8_t address, std::uint8_t first, std::uint8_t count)
{
    return exchange(address, modbus::ReadHolding, first, 0, count, modbus::readReplyLength(count));
}

bool writeRegister(std::uint8_t address, std::uint8_t reg, std::uint16_t value)
{
    return exchange(address, modbus::WriteSingle, reg, static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF), modbus::WriteReplyLength);
}

bool readIdentification(std::uint8_t address)
{
    return readRegisters(address, ident::FirstRegister, ident::Count);
}

std::uint16_t replyRegister(unsigned k)
{
    const unsigned i = modbus::registerByte(k);
    return static_cast<std::uint16_t>(TwoByteToInt(bufR[i], bufR[i + 1]));
}

// A checksum byte of the request can be 0, like the bytes of a reply that
// never came: only a whole echo can confirm a write.
bool echoChecksumHighMatches()
{
    return receivedCount >= modbus::WriteReplyLength && bufR[7] == bufT[7];
}

bool echoChecksumMatches() { return echoChecksumHighMatches() && bufR[6] == bufT[6]; }

BusyScope::BusyScope() : owner_(tryAcquire()) {}

BusyScope::~BusyScope()
{
    if (owner_)
        release();
}

bool answered() { return receivedCount > 0; }

bool BusyScope::busy() { return lineBusy.load(); }

bool BusyScope::tryAcquire()
{
    bool expected = false;
    return lineBusy.compare_exchange_strong(expected, true);
}

void BusyScope::release()
{
    lineBusy.store(false);
    postDeferredRun();
}

void BusyScope::whenFree(std::function<void()> action)
{
    {
        const std::lock_guard<std::mutex> lock(deferredMutex);
        // Behind those already waiting, even when the line is free now.
        if (busy() || !deferred.empty()) {
            deferred.push_back(std::move(action));
            return;
        }
    }
    action();
}
