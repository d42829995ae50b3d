// The report pass over large ledgers with every price already known, as the window runs it (event
// loop pumped between entries), for both report kinds, the three matching orders, with and without
// transfers paired; and the plain walk over the ledger for every disposal, for comparison.
#include "reports/GainsEngine.h"

#include "BenchPrices.h"
#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <random>

namespace {

class TCountRows : public TReportSink {
  public:
    long Rows = 0;
    void GainRow(const TGainRow&) override { ++Rows; }
    void TradeRow(const TTradeData&, TExtended, TExtended, const QString&) override { ++Rows; }
};

// Deposits of EUR, buys of coins for EUR, sells of coins for EUR, transfers between them.
void Fill(TLedger& Ledger, int N) {
    std::mt19937 Random(42);
    const QString Coins[] = {QStringLiteral("BTC"), QStringLiteral("ETH"), QStringLiteral("LTC")};
    for (int I = 0; I < N; ++I) {
        auto T = std::make_unique<TTradeData>();
        T->Date = 42000 + I / 200.0;
        T->SymbolRight = QStringLiteral("EUR");
        T->SymbolLeft = Coins[Random() % 3];
        const int Kind = static_cast<int>(Random() % 10);
        if (Kind == 0) {
            T->IsDeposit = T->IsBuyer = true;
            T->SymbolLeft = QStringLiteral("EUR");
            T->Qty = 100000;
            T->Price = 1;
        } else if (Kind < 6) {
            T->IsBuyer = true;
            T->Qty = 0.5L;
            T->Price = 900;
        } else if (Kind < 9) {
            T->Qty = 0.4L;
            T->Price = 1100;
            T->CommissionSymbol = QStringLiteral("EUR");
            T->CommissionQty = 0.5L;
        } else {
            T->IsWithdrawal = true;
            T->Qty = 0.1L;
            T->Exchange = QStringLiteral("A");
        }
        T->PriceFIAT = T->IsBuyer ? 1000 : 1;
        const bool Withdrawal = T->IsWithdrawal;
        const QString Coin = T->SymbolLeft;
        const TDateTime Date = T->Date;
        Ledger.AddTrade(std::move(T), false);
        if (Withdrawal) {
            // Every other withdrawal arrives on another exchange of the user's, less a network fee.
            if (Random() % 2 != 0)
                continue;
            auto D = std::make_unique<TTradeData>();
            D->Date = Date + 0.01;
            D->IsDeposit = D->IsBuyer = true;
            D->SymbolLeft = Coin;
            D->SymbolRight = QStringLiteral("EUR");
            D->Qty = 0.0995L;
            D->Exchange = QStringLiteral("B");
            D->PriceFIAT = 1000;
            Ledger.AddTrade(std::move(D), false);
            ++I;
        }
    }
}

void BM_ReportPass(benchmark::State& State) {
    TQuietListener Host;
    TLedger Ledger(Host);
    Fill(Ledger, static_cast<int>(State.range(0)));
    SetFIATCurrency(QStringLiteral("EUR"));
    TKnownPrices Prices;
    long Rows = 0;
    for (auto _ : State) {
        TCountRows Sink;
        TReportParams Params{static_cast<int>(State.range(1)), static_cast<int>(State.range(2)), 12, 0, 0};
        Params.Transfers = State.range(4) != 0;
        Params.Lots = State.range(5) != 0 ? lpExchange : lpUniversal;
        TGainsEngine Engine(Ledger, Prices, Sink, Params);
        Engine.UseLedgerScan = State.range(3) != 0;
        Engine.Pump = [] { QCoreApplication::processEvents(); };
        Engine.Run();
        Rows = Sink.Rows;
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
    State.counters["rows"] = static_cast<double>(Rows);
}

// Finding the transfers alone, as each report pass does before it starts.
void BM_FindTransfers(benchmark::State& State) {
    TQuietListener Host;
    TLedger Ledger(Host);
    Fill(Ledger, static_cast<int>(State.range(0)));
    size_t Pairs = 0;
    for (auto _ : State)
        Pairs = FindTransfers(Ledger.TradesList, {}).Pairs.size();
    State.counters["pairs"] = static_cast<double>(Pairs);
}

} // namespace

BENCHMARK(BM_FindTransfers)->Arg(100000)->Unit(benchmark::kMillisecond);

// Arguments: entries, mode (0 capital gains, 1 per trade, 2 yearly summary), order (0 FIFO, 1 LIFO,
// 2 HIFO), plain lists, transfers paired, lots per exchange.
BENCHMARK(BM_ReportPass)
    ->ArgNames({"entries", "mode", "order", "walk", "transfers", "lots"})
    ->Args({100000, 0, 0, 0, 1, 1})
    ->Args({100000, 2, 0, 0, 1, 0})
    ->Args({100000, 0, 0, 0, 0, 0})
    ->Args({100000, 0, 0, 0, 1, 0})
    ->Args({100000, 0, 1, 0, 1, 0})
    ->Args({100000, 0, 2, 0, 0, 0})
    ->Args({100000, 0, 2, 0, 1, 0})
    ->Args({100000, 1, 0, 0, 1, 0})
    ->Args({100000, 1, 1, 0, 1, 0})
    ->Args({100000, 1, 2, 0, 1, 0})
    ->Args({1000000, 0, 0, 0, 1, 0})
    ->Args({1000000, 0, 1, 0, 1, 0})
    ->Args({1000000, 0, 2, 0, 1, 0})
    ->Args({1000000, 1, 0, 0, 1, 0})
    ->Args({1000000, 1, 1, 0, 1, 0})
    ->Args({100000, 0, 0, 1, 1, 0})
    ->Args({100000, 0, 1, 1, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
