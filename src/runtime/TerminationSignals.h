#pragma once

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGHUP (a logout, a kill, a closed terminal) into a call on the event loop, so
// that the program ends the orderly way, saving what it holds, instead of in the middle of a write.
// One at a time per process; the previous handlers come back when it goes.
class TTerminationSignals : public QObject {
  public:
    explicit TTerminationSignals(std::function<void()> OnSignal, QObject* Parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

  private:
    static void Handler(int Signal);
    std::function<void()> fOnSignal;
    QSocketNotifier* fNotifier = nullptr;
    struct sigaction fOldTerm {};
    struct sigaction fOldHup {};
};
