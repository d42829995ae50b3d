#pragma once

#include "net/RESTConnection.h"

#include <mutex>
#include <vector>

// While it lives, the waits requests ask for are recorded instead of spent; afterwards they are
// skipped, as every test program skips them.
class TRecordedWaits {
  public:
    TRecordedWaits() {
        SetRequestWait([this](int Ms, const std::atomic<bool>*) {
            std::lock_guard Lock(fMutex);
            fWaits.push_back(Ms);
        });
    }
    ~TRecordedWaits() {
        SetRequestWait([](int, const std::atomic<bool>*) {});
    }
    TRecordedWaits(const TRecordedWaits&) = delete;
    TRecordedWaits& operator=(const TRecordedWaits&) = delete;

    std::vector<int> Waits() const {
        std::lock_guard Lock(fMutex);
        return fWaits;
    }

  private:
    mutable std::mutex fMutex;
    std::vector<int> fWaits;
};
