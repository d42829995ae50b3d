#include "portfolio/ValuationRefresh.h"

#include "core/Ledger.h"
#include "market/PriceService.h"
#include "net/RESTConnection.h"
#include "runtime/BackgroundWork.h"

#include <memory>
#include <utility>
#include <vector>

TValuationRefresh::TValuationRefresh(TLedger& Ledger, TBackgroundWork& Work, TPriceService& Prices,
                                     TValuationView& View)
    : fLedger(Ledger), fWork(Work), fPrices(Prices), fView(View) {}

void TValuationRefresh::FundsTimerTimer() {
    fWork.IncUpdateCount();
    fView.RefreshStarted();
    fUpdatingFunds = true;

    struct TJob {
        std::vector<std::pair<QString, TFundsInfo>> Snapshot;
        TExtended TotalFIAT = 0;
        TExtended TotalBTC = 0;
    };
    auto Job = std::make_shared<TJob>();
    for (const auto& Coin : fLedger.FundsList)
        Job->Snapshot.emplace_back(Coin->Sym, TFundsInfo{Coin->Qty, Coin->PriceFIAT, Coin->PriceBTC});

    fWork.Start([this, Job] {
        // The completion must run whatever happens here: it counts the task down.
        try {
            TRESTConnection Connection(fWork.CancelFlag());
            fPrices.PreparePriceRequest(Connection, QStringLiteral("data/price"));
            for (auto& [Sym, Info] : Job->Snapshot) {
                if (fWork.IsClosing())
                    break;
                fPrices.GetCurrentPrices(Connection, Sym, Info.PriceFIAT, Info.PriceBTC);
                Job->TotalFIAT += Info.Qty * Info.PriceFIAT;
                Job->TotalBTC += Info.Qty * Info.PriceBTC;
                fWork.SleepMs(CoinPauseMs);
            }
        } catch (...) {
            // Only the connection itself can fail here (no HTTP client); prices stay as they were.
        }
        const bool Delivered = fWork.RunOnUiThread([this, Job] {
            for (const auto& [Sym, Info] : Job->Snapshot)
                if (TCoinStatus* Coin = fLedger.FundsList.Find(Sym)) {
                    Coin->PriceFIAT = Info.PriceFIAT;
                    Coin->PriceBTC = Info.PriceBTC;
                }
            fWork.DecUpdateCount();
            if (fWork.IsClosing())
                return;
            fUpdatingFunds = false;
            fLedger.TotalFIATValue = Job->TotalFIAT;
            fLedger.TotalBTCValue = Job->TotalBTC;
            fView.TotalsChanged();
            fView.RefreshFinished();
        });
        if (!Delivered)
            fWork.DecUpdateCount(); // closing: the window no longer takes completions
    });
}

void TValuationRefresh::PriceNewCoin(TCoinStatus& Coin) {
    fWork.IncUpdateCount();
    const QString Sym = Coin.Sym;
    fWork.Start([this, Sym] {
        TExtended PriceFIAT = 0, PriceBTC = 0;
        try {
            TRESTConnection Connection(fWork.CancelFlag());
            fPrices.PreparePriceRequest(Connection, QStringLiteral("data/price"));
            fPrices.GetCurrentPrices(Connection, Sym, PriceFIAT, PriceBTC);
        } catch (...) {
        }
        const bool Delivered = fWork.RunOnUiThread([&] {
            fWork.DecUpdateCount();
            if (fWork.IsClosing())
                return;
            // The ledger may have been cleared meanwhile; then there is nothing to price.
            TCoinStatus* Coin = fLedger.FundsList.Find(Sym);
            if (!Coin || (PriceFIAT == 0 && PriceBTC == 0))
                return;
            fLedger.TotalFIATValue += Coin->Qty * (PriceFIAT - Coin->PriceFIAT);
            fLedger.TotalBTCValue += Coin->Qty * (PriceBTC - Coin->PriceBTC);
            Coin->PriceFIAT = PriceFIAT;
            Coin->PriceBTC = PriceBTC;
            fView.TotalsChanged();
        });
        if (!Delivered)
            fWork.DecUpdateCount();
    });
}
