// One exchange update against loopback fakes: 10 000 Binance trades (one pair, ten pages) and 10 000
// closed Kraken orders (200 pages), from the start of the update to its end-of-update actions, and the
// longest time the user-interface thread went without handling events meanwhile.
#include "exchanges/BinanceConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/KrakenConnector.h"

#include "support/FakeExchanges.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

class TQuietHost : public TAppHost {};
class TQuietView : public TExchangeUpdateView {};

void BM_ExchangeUpdate(benchmark::State& State) {
    const std::string Secret = QByteArray("kraken secret").toBase64().toStdString();
    TFakeBinance Binance("bk", "bs");
    Binance.AddTrades("ETHBTC", 10000);
    TFakeKraken Kraken("kk", Secret);
    Kraken.AddOrders(10000);
    ServiceURLs().Exchanges[exBinance] = Binance.BaseURL();
    ServiceURLs().Exchanges[exKraken] = Kraken.BaseURL();

    double LongestGapMs = 0;
    int Added = 0;
    for (auto _ : State) {
        TQuietHost Host;
        TLedger Ledger(Host);
        TBackgroundWork Work;
        TLogger Logger(Work, {});
        TQuietView View;
        TExchangeUpdater::TExchanges Exchanges;
        TExchangeUpdater Updater(Ledger, Work, Logger, Exchanges, View);
        std::array<TExchangeRefreshProc, ExchangeCount> Procs;
        Procs.fill({});
        Procs[exBinance] = [&] { LoadBinanceTrades(Updater); };
        Procs[exKraken] = [&] { LoadKrakenTrades(Updater); };
        Exchanges = CreateExchanges(Procs);
        Exchanges[exBinance]->SetAPIKey(QStringLiteral("bk"));
        Exchanges[exBinance]->SetSecretKey(QStringLiteral("bs"));
        Exchanges[exBinance]->SetPairs(QStringLiteral("ETHBTC"));
        Exchanges[exKraken]->SetAPIKey(QStringLiteral("kk"));
        Exchanges[exKraken]->SetSecretKey(QString::fromStdString(Secret));

        QElapsedTimer Gap;
        Gap.start();
        QTimer Beat;
        Beat.setInterval(5);
        QObject::connect(&Beat, &QTimer::timeout,
                         [&] { LongestGapMs = std::max(LongestGapMs, static_cast<double>(Gap.restart())); });
        Beat.start();
        Updater.UpdateExchanges(false);
        // The window's own event loop: it sleeps until a hand-over or a timer wakes it.
        RunEventLoopUntil([&] { return !Updater.IsRunning(); }, 10);
        Beat.stop();
        Added = Ledger.TradesList.Count();
    }
    State.counters["entries"] = Added;
    State.counters["longest_ui_gap_ms"] = LongestGapMs;
    if (!Binance.Violations().empty() || !Kraken.Violations().empty())
        State.SkipWithError("a fake refused a request");
}

} // namespace

BENCHMARK(BM_ExchangeUpdate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
