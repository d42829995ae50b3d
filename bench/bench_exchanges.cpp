// Exchange updates against loopback fakes, from the start of the update to its end-of-update actions,
// and the longest time the user-interface thread went without handling events meanwhile:
// - 10 000 Binance trades (one pair, ten pages) and 10 000 closed Kraken orders (200 pages);
// - 20 000 fills over the current APIs of Coinbase, KuCoin, Poloniex, Bitfinex and Bitstamp, 4000 each.
#include "exchanges/BinanceConnector.h"
#include "exchanges/Connectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/KrakenConnector.h"

#include "support/FakeCurrentExchanges.h"
#include "support/FakeExchanges.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

class TQuietListener : public TLedgerListener {};
class TQuietView : public TExchangeUpdateView {};

// What an update needs besides its exchanges, fresh for each run.
struct TUpdateRig {
    TQuietListener Host;
    TLedger Ledger{Host};
    TBackgroundWork Work;
    TLogger Logger{Work, {}};
    TQuietView View;
    TExchangeUpdater::TExchanges Exchanges;
    TExchangeUpdater Updater{Ledger, Work, Logger, Exchanges, View};
};

// One update in the window's own event loop (it sleeps until a hand-over or a timer wakes it), with the
// longest time the loop went without handling a 5 ms beat.
void RunTimedUpdate(TExchangeUpdater& Updater, double& LongestGapMs) {
    QElapsedTimer Gap;
    Gap.start();
    QTimer Beat;
    Beat.setInterval(5);
    QObject::connect(&Beat, &QTimer::timeout,
                     [&] { LongestGapMs = std::max(LongestGapMs, static_cast<double>(Gap.restart())); });
    Beat.start();
    Updater.UpdateExchanges(false);
    RunEventLoopUntil([&] { return !Updater.IsRunning(); }, 10);
    Beat.stop();
}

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
        TUpdateRig Rig;
        TLedger& Ledger = Rig.Ledger;
        TExchangeUpdater::TExchanges& Exchanges = Rig.Exchanges;
        TExchangeUpdater& Updater = Rig.Updater;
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

        RunTimedUpdate(Updater, LongestGapMs);
        Added = Ledger.TradesList.Count();
    }
    State.counters["entries"] = Added;
    State.counters["longest_ui_gap_ms"] = LongestGapMs;
    if (!Binance.Violations().empty() || !Kraken.Violations().empty())
        State.SkipWithError("a fake refused a request");
}

void BM_CurrentExchangesUpdate(benchmark::State& State) {
    constexpr int PerExchange = 4000;
    const long long FirstMs = RecentFillsMs(); // KuCoin keeps three months
    const TTestEcKey Key = NewEcP256Key();
    TFakeCoinbase Coinbase("organizations/o/apiKeys/k", Key.PublicPem);
    TFakeKuCoinHf KuCoin("k", "s", "phrase");
    TFakePoloniex Poloniex("k", "s");
    TFakeBitfinexV2 Bitfinex("k", "s");
    TFakeBitstampV2 Bitstamp("k", "s");
    const std::pair<int, TFakeCurrentExchange*> Fakes[] = {{exCoinbase, &Coinbase},
                                                           {exKuCoin, &KuCoin},
                                                           {exPoloniex, &Poloniex},
                                                           {exBitfinex, &Bitfinex},
                                                           {exBitstamp, &Bitstamp}};
    for (const auto& [Index, Fake] : Fakes) {
        Fake->AddFills(MakeFakeFills(PerExchange, 1, FirstMs, "BTC", "USDT"));
        ServiceURLs().SetExchangeURL(Index, Fake->BaseURL());
    }

    double LongestGapMs = 0;
    int Added = 0;
    for (auto _ : State) {
        TUpdateRig Rig;
        TLedger& Ledger = Rig.Ledger;
        TExchangeUpdater::TExchanges& Exchanges = Rig.Exchanges;
        TExchangeUpdater& Updater = Rig.Updater;
        Exchanges = CreateExchanges(ExchangeLoaders(Updater));
        for (int I = 0; I < ExchangeCount; ++I) {
            TExchangeData& E = *Exchanges[I];
            E.SetAPIKey(I == exCoinbase ? QStringLiteral("organizations/o/apiKeys/k") : QStringLiteral("k"));
            E.SetSecretKey(I == exCoinbase ? QString::fromStdString(Key.PrivatePem) : QStringLiteral("s"));
            E.SetPassphrase(QStringLiteral("phrase"));
            E.SetPairs(QStringLiteral("BTC-USDT"));
            E.SetEnabled(I == exCoinbase || I == exKuCoin || I == exPoloniex || I == exBitfinex ||
                         I == exBitstamp);
        }

        RunTimedUpdate(Updater, LongestGapMs);
        Added = Ledger.TradesList.Count();
        if (Updater.Errors().Count() > 0)
            State.SkipWithError(Updater.Errors().Texts().toStdString().c_str());
    }
    State.counters["entries"] = Added;
    State.counters["longest_ui_gap_ms"] = LongestGapMs;
    for (const auto& [Index, Fake] : Fakes)
        if (!Fake->Violations().empty())
            State.SkipWithError(Fake->Violations().front().c_str());
}

} // namespace

BENCHMARK(BM_ExchangeUpdate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CurrentExchangesUpdate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
