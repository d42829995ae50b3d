#include "runtime/TerminationSignals.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler may only write to a descriptor; the event loop reads the other end.
int WakePair[2] = {-1, -1};
} // namespace

void TTerminationSignals::Handler(int) {
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(WakePair[1], &Byte, 1);
}

TTerminationSignals::TTerminationSignals(std::function<void()> OnSignal, QObject* Parent)
    : QObject(Parent), fOnSignal(std::move(OnSignal)) {
    if (WakePair[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, WakePair) != 0)
        return; // another instance has them, or no pair: the signals keep their default
    fNotifier = new QSocketNotifier(WakePair[0], QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, [this] {
        char Bytes[16];
        while (::read(WakePair[0], Bytes, sizeof Bytes) > 0) {
        }
        if (fOnSignal)
            fOnSignal();
    });
    struct sigaction Action {};
    Action.sa_handler = &TTerminationSignals::Handler;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &Action, &fOldTerm);
    sigaction(SIGHUP, &Action, &fOldHup);
}

TTerminationSignals::~TTerminationSignals() {
    if (!fNotifier)
        return;
    sigaction(SIGTERM, &fOldTerm, nullptr);
    sigaction(SIGHUP, &fOldHup, nullptr);
    delete fNotifier;
    ::close(WakePair[0]);
    ::close(WakePair[1]);
    WakePair[0] = WakePair[1] = -1;
}
