// Speed of the ledger on large files: serialising, committing and loading the ledger file, adding
// entries in date order, reverse order and random order, and checking the holdings on each exchange
// against the exchanges' balances.
#include "CliRun.h"
#include "core/ExchangeBalances.h"
#include "core/LedgerFile.h"
#include "util/FileIO.h"
#include "util/GeneralHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class TQuietListener : public TLedgerListener {};

std::unique_ptr<TTradeData> MakeEntry(int I, TDateTime Date) {
    static const QString Exchanges[] = {QStringLiteral("Binance"), QStringLiteral("Kraken"),
                                        QStringLiteral("GDAX")};
    static const QString Coins[] = {QStringLiteral("BTC"), QStringLiteral("ETH"), QStringLiteral("LTC"),
                                    QStringLiteral("XRP")};
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Date = Date;
    T->Timestamp = static_cast<std::int64_t>(Date * 86400000);
    T->Exchange = Exchanges[I % 3];
    T->OrderId = QString::number(100000000 + I);
    T->SymbolLeft = Coins[I % 4];
    T->SymbolRight = QStringLiteral("EUR");
    T->IsBuyer = (I & 1) != 0;
    T->Qty = 0.1L + I % 7;
    T->Price = 100.5L + I % 13;
    if (I % 5 == 0) {
        T->CommissionSymbol = QStringLiteral("BNB");
        T->CommissionQty = 0.001L;
    }
    return T;
}

void Fill(TLedger& Ledger, int N) {
    for (int I = 0; I < N; ++I)
        Ledger.AddTrade(MakeEntry(I, 43000 + I / 100.0), false);
    Ledger.DatabaseId = NewGUIDString();
}

// Heap bytes in use: unlike the resident size, this does not hide memory that malloc kept from an
// earlier ledger and hands out again.
double HeapInUseMB() {
    const struct mallinfo2 Info = mallinfo2();
    return static_cast<double>(Info.uordblks + Info.hblkhd) / 1e6;
}

void BM_Serialise(benchmark::State& State) {
    TQuietListener Host;
    TLedger Ledger(Host);
    Fill(Ledger, static_cast<int>(State.range(0)));
    qsizetype Bytes = 0;
    for (auto _ : State) {
        const QByteArray Data = SerializeLedger(Ledger, 1000000);
        Bytes = Data.size();
        benchmark::DoNotOptimize(Data.constData());
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
    State.counters["file_MB"] = Bytes / 1e6;
}

void BM_Commit(benchmark::State& State) {
    TQuietListener Host;
    TLedger Ledger(Host);
    Fill(Ledger, static_cast<int>(State.range(0)));
    const QByteArray Data = SerializeLedger(Ledger, 1000000);
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("trades.tvn"));
    for (auto _ : State)
        if (!SaveToFile(Name, Data).isEmpty())
            State.SkipWithError("write failed");
    State.SetItemsProcessed(State.iterations() * State.range(0));
    State.SetBytesProcessed(State.iterations() * Data.size());
}

void BM_Load(benchmark::State& State) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("trades.tvn"));
    {
        TQuietListener Host;
        TLedger Ledger(Host);
        Fill(Ledger, static_cast<int>(State.range(0)));
        SaveToFile(Name, SerializeLedger(Ledger, 1000000));
    }
    TQuietListener Host;
    const double Before = HeapInUseMB();
    double Loaded = 0;
    for (auto _ : State) {
        auto Ledger = std::make_unique<TLedger>(Host);
        TLedgerStore Store(*Ledger);
        Store.LoadTradesFromFile(Name);
        State.PauseTiming(); // measuring and freeing the ledger are not part of loading
        Loaded = HeapInUseMB() - Before;
        Ledger.reset();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
    State.counters["ledger_heap_MB"] = Loaded;
}

// The whole command-line process listing the holdings of a ledger file: its wall time and its peak
// resident size (what the system sees: ledger, file buffers, libraries).
void BM_CliHoldings(benchmark::State& State) {
    QTemporaryDir Dir;
    const QString Data = Dir.filePath(QStringLiteral("data"));
    QDir().mkpath(Data);
    {
        TQuietListener Host;
        TLedger Ledger(Host);
        Fill(Ledger, static_cast<int>(State.range(0)));
        SaveToFile(Data + QStringLiteral("/trades.tvn"), SerializeLedger(Ledger, 1000000));
    }
    // A child starts as a copy of this process and its peak counts that copy: give the ledger's pages
    // back first, so that the figure is the command line's own.
    malloc_trim(0);
    long PeakKB = 0;
    for (auto _ : State) {
        const TCliRun Run = RunCli({"--data", Data.toLocal8Bit(), "holdings"});
        if (!Run.Ok) {
            State.SkipWithError("tallyvane-cli holdings failed");
            return;
        }
        State.SetIterationTime(Run.Seconds);
        PeakKB = std::max(PeakKB, Run.PeakKB);
    }
    State.counters["peak_process_MB"] = PeakKB / 1024.0;
}

// The check of the ledger's holdings on 9 exchanges against what each said it holds: one pass over the
// ledger, beyond the requests themselves.
void BM_BalanceCheck(benchmark::State& State) {
    static const QString Names[] = {
        QStringLiteral("Binance"),  QStringLiteral("Kraken"),   QStringLiteral("GDAX"),
        QStringLiteral("Bitstamp"), QStringLiteral("Poloniex"), QStringLiteral("KuCoin"),
        QStringLiteral("Bitfinex"), QStringLiteral("Coinbase"), QStringLiteral("CEX")};
    TQuietListener Host;
    TLedger Ledger(Host);
    const int N = static_cast<int>(State.range(0));
    for (int I = 0; I < N; ++I) {
        auto E = MakeEntry(I, 43000 + I / 100.0);
        E->Exchange = Names[I % 9];
        Ledger.AddTrade(std::move(E), false);
    }
    std::vector<TExchangeBalances> Said;
    for (const QString& Name : Names)
        Said.push_back({Name,
                        1700000000000,
                        {{QStringLiteral("BTC"), 1}, {QStringLiteral("ETH"), 2}, {QStringLiteral("EUR"), 3}},
                        {}});
    size_t Rows = 0;
    for (auto _ : State) {
        const TBalanceCheck Check = CheckBalances(Ledger, Said);
        Rows = Check.Rows.size();
        benchmark::DoNotOptimize(Rows);
    }
    State.SetItemsProcessed(State.iterations() * N);
    State.counters["rows"] = static_cast<double>(Rows);
}

enum class TOrder { Date, Reverse, Random };

void AddInOrder(benchmark::State& State, TOrder Order) {
    TQuietListener Host;
    const int N = static_cast<int>(State.range(0));
    std::mt19937 Random(7);
    for (auto _ : State) {
        State.PauseTiming();
        std::vector<std::unique_ptr<TTradeData>> Entries;
        Entries.reserve(N);
        for (int I = 0; I < N; ++I)
            Entries.push_back(MakeEntry(I, 43000 + I / 100.0));
        if (Order == TOrder::Reverse)
            std::reverse(Entries.begin(), Entries.end());
        else if (Order == TOrder::Random)
            std::shuffle(Entries.begin(), Entries.end(), Random);
        auto Ledger = std::make_unique<TLedger>(Host);
        State.ResumeTiming();
        for (auto& E : Entries)
            Ledger->AddTrade(std::move(E), false);
        State.PauseTiming();
        Ledger.reset();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * N);
}

void BM_AddInOrder(benchmark::State& State) {
    AddInOrder(State, TOrder::Date);
}
void BM_AddReverseOrder(benchmark::State& State) {
    AddInOrder(State, TOrder::Reverse);
}
void BM_AddRandomOrder(benchmark::State& State) {
    AddInOrder(State, TOrder::Random);
}

} // namespace

BENCHMARK(BM_Serialise)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CliHoldings)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BalanceCheck)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddInOrder)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddReverseOrder)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddRandomOrder)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
