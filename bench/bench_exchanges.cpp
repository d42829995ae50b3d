// Exchange updates against loopback fakes, from the start of the update to its end-of-update actions,
// and the longest time the user-interface thread went without handling events meanwhile:
// - 10 000 Binance trades (one pair, ten pages) and 10 000 closed Kraken orders (200 pages);
// - 20 000 fills over the current APIs of Coinbase, KuCoin, Poloniex, Bitfinex and Bitstamp, 4000 each;
// - an account's 10 000 movements over five years: Binance's deposits, withdrawals and Simple Earn
//   rewards, Kraken's ledger and KuCoin's deposits and withdrawals, with the requests each cost.
// The waits the exchanges' request limits ask for are added up (limit_wait_s), not slept: the time
// measured is the program's own; an update against the services takes the larger of the two.
#include "exchanges/BinanceConnector.h"
#include "exchanges/Connectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/KrakenConnector.h"

#include "support/FakeCurrentExchanges.h"
#include "support/FakeExchanges.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

class TQuietListener : public TLedgerListener {};

// Adds up the waits the request limits ask for instead of sleeping them, while it lives.
class TSummedWaits {
  public:
    TSummedWaits() {
        SetRequestWait([this](int Ms, const std::atomic<bool>*) { fMs += Ms; });
    }
    ~TSummedWaits() { SetRequestWait({}); }
    double Seconds() const { return fMs.load() / 1000.0; }

  private:
    std::atomic<long long> fMs{0};
};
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
    TSummedWaits Waits;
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
    State.counters["limit_wait_s"] = Waits.Seconds();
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
    TSummedWaits Waits;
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
    State.counters["limit_wait_s"] = Waits.Seconds();
    for (const auto& [Index, Fake] : Fakes)
        if (!Fake->Violations().empty())
            State.SkipWithError(Fake->Violations().front().c_str());
}

// An account's 10 000 movements over the last five years, a first update of each exchange: 4000 on
// Binance (deposits, withdrawals, flexible rewards), 3000 in Kraken's ledger (deposits and staking
// rewards), 3000 on KuCoin (deposits and withdrawals).
void BM_MovementsUpdate(benchmark::State& State) {
    const std::string Secret = QByteArray("kraken secret").toBase64().toStdString();
    const long long Now = QDateTime::currentMSecsSinceEpoch();
    const long long Span = 5LL * 365 * 86400000;
    TFakeBinance Binance("bk", "bs");
    Binance.ServerTimeMs = Now;
    for (int I = 0; I < 4000; ++I) {
        const long long At = Now - Span + Span / 4000 * I;
        const std::string Id = std::to_string(I);
        if (I % 4 == 0)
            Binance.AddWithdrawal("w" + Id, "BTC", "0.01", "0.0005", 6, At);
        else if (I % 4 == 1)
            Binance.AddFlexibleReward("USDT", "0.01", "REALTIME", At);
        else
            Binance.AddDeposit("d" + Id, "ETH", "0.1", 1, At);
    }
    TFakeKraken Kraken("kk", Secret);
    for (int I = 0; I < 3000; ++I) {
        const double At = (Now - Span + Span / 3000 * I) / 1000.0;
        const std::string Id = "L" + std::to_string(I);
        Kraken.AddLedgerRow(
            {Id, "R" + Id, At, I % 3 ? "deposit" : "staking", "", I % 3 ? "ZEUR" : "DOT.S", "1.0"});
    }
    TFakeKuCoinHf KuCoin("k", "s", "phrase");
    KuCoin.PoolHeaders = true;
    std::vector<TFakeMovement> Moves;
    for (int I = 0; I < 3000; ++I)
        Moves.push_back(
            {std::to_string(I), Now - Span + Span / 3000 * I, "USDT", "10", "1", I % 2 == 0, "done"});
    KuCoin.AddMovements(Moves);
    ServiceURLs().Exchanges[exBinance] = Binance.BaseURL();
    ServiceURLs().Exchanges[exKraken] = Kraken.BaseURL();
    ServiceURLs().SetExchangeURL(exKuCoin, KuCoin.BaseURL());

    double LongestGapMs = 0;
    int Added = 0;
    TSummedWaits Waits;
    size_t Requests[3] = {};
    for (auto _ : State) {
        const size_t Before[3] = {Binance.Server.RequestCount(), Kraken.Server.RequestCount(),
                                  KuCoin.Server.RequestCount()};
        TUpdateRig Rig;
        TExchangeUpdater& Updater = Rig.Updater;
        Rig.Exchanges = CreateExchanges(ExchangeLoaders(Updater));
        for (int I = 0; I < ExchangeCount; ++I)
            Rig.Exchanges[I]->SetEnabled(I == exBinance || I == exKraken || I == exKuCoin);
        Rig.Exchanges[exBinance]->SetAPIKey(QStringLiteral("bk"));
        Rig.Exchanges[exBinance]->SetSecretKey(QStringLiteral("bs"));
        Rig.Exchanges[exKraken]->SetAPIKey(QStringLiteral("kk"));
        Rig.Exchanges[exKraken]->SetSecretKey(QString::fromStdString(Secret));
        TExchangeData& K = *Rig.Exchanges[exKuCoin];
        K.SetAPI(TExchangeAPI::Current);
        K.SetAPIKey(QStringLiteral("k"));
        K.SetSecretKey(QStringLiteral("s"));
        K.SetPassphrase(QStringLiteral("phrase"));
        RunTimedUpdate(Updater, LongestGapMs);
        Added = Rig.Ledger.TradesList.Count();
        if (Updater.Errors().Count() > 0)
            State.SkipWithError(Updater.Errors().Texts().toStdString().c_str());
        Requests[0] = Binance.Server.RequestCount() - Before[0];
        Requests[1] = Kraken.Server.RequestCount() - Before[1];
        Requests[2] = KuCoin.Server.RequestCount() - Before[2];
    }
    State.counters["entries"] = Added;
    State.counters["binance_requests"] = static_cast<double>(Requests[0]);
    State.counters["kraken_requests"] = static_cast<double>(Requests[1]);
    State.counters["kucoin_requests"] = static_cast<double>(Requests[2]);
    State.counters["limit_wait_s"] = Waits.Seconds();
    State.counters["longest_ui_gap_ms"] = LongestGapMs;
    if (!Binance.Violations().empty() || !Kraken.Violations().empty() || !KuCoin.Violations().empty())
        State.SkipWithError("a fake refused a request");
}

} // namespace

BENCHMARK(BM_ExchangeUpdate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CurrentExchangesUpdate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MovementsUpdate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
