#pragma once

#include "util/Extended.h"

#include <QString>

class TBackgroundWork;
class TCoinStatus;
class TLedger;
class TPriceService;

// One coin of a refresh snapshot.
struct TFundsInfo {
    TExtended Qty = 0;
    TExtended PriceFIAT = 0;
    TExtended PriceBTC = 0;
};

// What a refresh asks of the window, on the user-interface thread.
class TValuationView {
  public:
    virtual ~TValuationView() = default;
    virtual void RefreshStarted() {}
    // The refresh has stored its prices and totals; labels, series and pie follow.
    virtual void RefreshFinished() {}
    virtual void TotalsChanged() {}
};

// Prices the holdings in the background: every 30 seconds all coins, and each new coin at once.
// The network work never runs on the user-interface thread.
class TValuationRefresh {
  public:
    TValuationRefresh(TLedger& Ledger, TBackgroundWork& Work, TPriceService& Prices, TValuationView& View);

    // The timer's handler: snapshot the holdings and price them on a background task.
    void FundsTimerTimer();
    // A coin just added to the holdings: price it in the background, add its value when the prices arrive.
    void PriceNewCoin(TCoinStatus& Coin);
    bool UpdatingFunds() const { return fUpdatingFunds; }
    // Pause between coins, in milliseconds; tests shorten it.
    int CoinPauseMs = 50;

  private:
    TLedger& fLedger;
    TBackgroundWork& fWork;
    TPriceService& fPrices;
    TValuationView& fView;
    bool fUpdatingFunds = false;
};
