// The portfolio: the quantity series over a large ledger, and how long the user-interface thread goes
// without handling events while a valuation refresh and a series update wait on a slow price service.
#include "exchanges/RequestToolkit.h"
#include "portfolio/ValuationRefresh.h"
#include "portfolio/ValueSeries.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

class TQuietListener : public TLedgerListener {};

void BM_BuildQtySeries(benchmark::State& State) {
    TQuietListener Host;
    TLedger Ledger(Host);
    const QString Coins[] = {QStringLiteral("BTC"), QStringLiteral("ETH"), QStringLiteral("LTC"),
                             QStringLiteral("XRP")};
    const int N = static_cast<int>(State.range(0));
    for (int I = 0; I < N; ++I) {
        auto T = std::make_unique<TTradeData>();
        T->Date = 42000 + I * (1000.0 / N);
        T->IsBuyer = I % 3 != 0;
        T->SymbolLeft = Coins[I % 4];
        T->SymbolRight = QStringLiteral("EUR");
        T->Qty = 0.5L;
        T->Price = 100;
        T->CommissionQty = 0.01L;
        Ledger.AddTrade(std::move(T), false);
    }
    TGraphParams P;
    P.Mode = TGraphMode::Day;
    P.Aggr = 3;
    P.Limit = 335; // 336 points, the most a series has
    P.IncVal = 1;
    P.StartDate = 42000;
    for (auto _ : State) {
        const TQtyList Q = BuildQtySeries(Ledger, P);
        benchmark::DoNotOptimize(Q.data());
    }
    State.SetItemsProcessed(State.iterations() * N);
}

class TQuietView : public TValuationView, public TValueSeriesView {};

void BM_UiGapWithSlowPriceService(benchmark::State& State) {
    TFakeHttpServer Slow;
    Slow.OnRequest([](const TRecordedRequest& R) {
        QThread::msleep(2000);
        if (R.Path == "/data/price")
            return TFakeReply{200, R"({"EUR":100,"BTC":0.01})"};
        return TFakeReply{200, R"({"Data":[{"close":100},{"close":110}]})"};
    });
    ServiceURLs().PriceService = Slow.BaseURL();
    double Longest = 0;
    for (auto _ : State) {
        TQuietListener Host;
        TLedger Ledger(Host);
        for (const char* Sym : {"BTC", "ETH", "LTC"}) {
            auto T = std::make_unique<TTradeData>();
            T->Date = 43000;
            T->IsBuyer = T->IsDeposit = true;
            T->SymbolLeft = QString::fromUtf8(Sym);
            T->SymbolRight = QStringLiteral("EUR");
            T->Qty = 1;
            Ledger.AddTrade(std::move(T), false);
        }
        TBackgroundWork Work;
        TLogger Logger(Work, {});
        TPriceService Prices(Logger, Work);
        TQuietView View;
        TValuationRefresh Refresh(Ledger, Work, Prices, View);
        TValueSeries Series(Ledger, Work, Prices, View);
        QElapsedTimer Gap;
        Gap.start();
        QTimer Beat;
        Beat.setInterval(5);
        Beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Beat, &QTimer::timeout,
                         [&] { Longest = std::max(Longest, static_cast<double>(Gap.restart())); });
        Beat.start();
        Refresh.FundsTimerTimer();
        Series.UpdateHistoValues(1);
        RunEventLoopUntil([&] { return !Work.IsUpdating(); }, 20);
    }
    State.counters["longest_ui_gap_ms"] = Longest;
}

} // namespace

BENCHMARK(BM_BuildQtySeries)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UiGapWithSlowPriceService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
