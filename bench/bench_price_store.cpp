// First reports with the price store, against the loopback price service with the real 70 ms spacing
// between requests; and the command-line report over a million entries whose prices are all stored, as
// a whole process.
#include "core/LedgerFile.h"
#include "exchanges/RequestToolkit.h"
#include "market/PriceService.h"
#include "reports/ReportPrices.h"
#include "reports/ReportWriter.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"
#include "settings/SettingsSchema.h"

#include "support/FakePriceService.h"
#include "support/FakePublicPrices.h"
#include "support/SampleLedgers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <set>

namespace {

class TQuietListener : public TLedgerListener {};

const TReportParams GainsFIFO{0, 0, 12, 0, 0};

// What the report would ask the service without the store: one request per distinct price look-up.
int PerEntryRequests(const TLedger& Ledger) {
    std::set<std::pair<QString, std::int64_t>> Distinct;
    ForEachPriceLookup(Ledger, GainsFIFO,
                       [&](const QString& Sym, std::int64_t Ms) { Distinct.emplace(Sym, Ms); });
    return static_cast<int>(Distinct.size());
}

void BM_FirstReportWithStore(benchmark::State& State) {
    TFakePriceService Fake;
    ServiceURLs().PriceService = Fake.BaseURL();
    SetFIATCurrency(QStringLiteral("EUR"));
    int Requests = 0, PerEntry = 0;
    for (auto _ : State) {
        State.PauseTiming();
        QTemporaryDir Dir;
        TQuietListener Host;
        TLedger Ledger(Host);
        FillCoinLedger(Ledger, static_cast<int>(State.range(0)));
        PerEntry = PerEntryRequests(Ledger);
        TBackgroundWork Work;
        TLogger Logger(Work, {});
        TPriceService Prices(Logger, Work);
        Prices.UseStore(Dir.filePath(PriceStoreFileName));
        const int Before = Fake.HistoricalRequests() + Fake.SeriesRequests();
        State.ResumeTiming();
        // As the window makes it: the event loop pumped, the fetching on its own thread.
        GenerateReport(Ledger, Prices, Dir.filePath(QStringLiteral("gains.csv")), GainsFIFO,
                       [] { QCoreApplication::processEvents(); });
        Requests = Fake.HistoricalRequests() + Fake.SeriesRequests() - Before;
    }
    State.counters["requests"] = Requests;
    State.counters["per_entry_requests"] = PerEntry;
    State.counters["per_entry_hours_at_70ms"] = PerEntry * 0.070 / 3600;
}

// The public source: a first report fetches each pair's daily history and the reference rates once,
// a second report in the same run asks nothing. Reported: times and requests of both.
void BM_ReportsFromThePublicSource(benchmark::State& State) {
    TFakePublicPrices Fake;
    for (const char* Pair : {"XRPBTC", "ADAUSDT"})
        Fake.Listed[Pair] = UtcDayOf(2018, 4, 1);
    ServiceURLs().MarketData = Fake.BaseURL();
    ServiceURLs().FXRates = Fake.BaseURL();
    SetFIATCurrency(QStringLiteral("EUR"));
    double FirstSeconds = 0, SecondSeconds = 0;
    size_t FirstRequests = 0, SecondRequests = 0;
    for (auto _ : State) {
        QTemporaryDir Dir;
        TQuietListener Host;
        TLedger Ledger(Host);
        FillCoinLedger(Ledger, static_cast<int>(State.range(0)));
        TBackgroundWork Work;
        TLogger Logger(Work, {});
        TPriceService Prices(Logger, Work);
        Prices.SetSource(TPriceSourceKind::Public);
        Prices.UseStore(Dir.filePath(PriceStoreFileName));
        for (int Pass = 0; Pass < 2; ++Pass) {
            const size_t Before = Fake.Server.RequestCount();
            QElapsedTimer Clock;
            Clock.start();
            GenerateReport(Ledger, Prices, Dir.filePath(QStringLiteral("gains.csv")), GainsFIFO,
                           [] { QCoreApplication::processEvents(); });
            (Pass == 0 ? FirstSeconds : SecondSeconds) = Clock.nsecsElapsed() / 1e9;
            (Pass == 0 ? FirstRequests : SecondRequests) = Fake.Server.RequestCount() - Before;
        }
        State.SetIterationTime(FirstSeconds + SecondSeconds);
    }
    State.counters["first_report_s"] = FirstSeconds;
    State.counters["first_requests"] = static_cast<double>(FirstRequests);
    State.counters["second_report_s"] = SecondSeconds;
    State.counters["second_requests"] = static_cast<double>(SecondRequests);
}

void BM_CliReportAllPricesStored(benchmark::State& State) {
    TFakePriceService Fake;
    SetFIATCurrency(QStringLiteral("EUR"));
    QTemporaryDir Dir;
    // TALLYVANE_BENCH_DATA keeps the data folder for profiling the command line.
    const QString Kept = qEnvironmentVariable("TALLYVANE_BENCH_DATA");
    const QString Data = (Kept.isEmpty() ? Dir.filePath(QStringLiteral("data")) : Kept) + u'/';
    QDir().mkpath(Data);
    {
        TQuietListener Host;
        TLedger Ledger(Host);
        FillCoinLedger(Ledger, static_cast<int>(State.range(0)));
        Ledger.SetModified(true);
        TLedgerStore(Ledger).SaveTradesToFile(Data + LedgerFileName);
        // The prices of every day the report needs, fetched once.
        ServiceURLs().PriceService = Fake.BaseURL();
        TBackgroundWork Work;
        TLogger Logger(Work, {});
        TPriceService Prices(Logger, Work);
        Prices.UseStore(Data + PriceStoreFileName);
        PrefetchReportPrices(Ledger, Prices, GainsFIFO, {}, {}, {});
    }
    TSettings S = ReadStoredSettings(Data + ConfigFileName);
    S.FIAT = QStringLiteral("EUR");
    S.PriceServiceURL = Fake.BaseURL();  // a missing price would show as a request, never reach a real host
    S.PriceSource = PaidPriceSourceName; // the stored prices are the price service's
    WriteSettings(Data + ConfigFileName, S);
    const int Before = Fake.HistoricalRequests() + Fake.SeriesRequests();
    for (auto _ : State) {
        QProcess Cli;
        QElapsedTimer Clock;
        Clock.start();
        const char* Orders[] = {"fifo", "lifo", "hifo"};
        const char* Modes[] = {"gains", "trades", "summary"};
        Cli.start(QStringLiteral(TALLYVANE_CLI),
                  {QStringLiteral("--data"), Data, QStringLiteral("report"), QStringLiteral("--mode"),
                   QString::fromLatin1(Modes[State.range(3)]), QStringLiteral("--order"),
                   QString::fromLatin1(Orders[State.range(1)]), QStringLiteral("--transfers"),
                   State.range(2) ? QStringLiteral("pair") : QStringLiteral("none"), QStringLiteral("--lots"),
                   State.range(4) ? QStringLiteral("exchange") : QStringLiteral("universal"),
                   QStringLiteral("--out"), Dir.filePath(QStringLiteral("gains.csv"))});
        // 2: written, with disposals beyond the generated ledger's purchases named.
        if (!Cli.waitForFinished(600000) || (Cli.exitCode() != 0 && Cli.exitCode() != 2)) {
            State.SkipWithError(Cli.readAllStandardError().constData());
            return;
        }
        State.SetIterationTime(Clock.nsecsElapsed() / 1e9);
    }
    State.counters["requests"] = Fake.HistoricalRequests() + Fake.SeriesRequests() - Before;
}

} // namespace

BENCHMARK(BM_FirstReportWithStore)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ReportsFromThePublicSource)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
// Arguments: entries, order (0 FIFO, 1 LIFO, 2 HIFO), transfers paired, mode (0 capital gains,
// 2 yearly summary), lots per exchange.
BENCHMARK(BM_CliReportAllPricesStored)
    ->ArgNames({"entries", "order", "transfers", "mode", "lots"})
    ->Args({100000, 0, 0, 0, 0})
    ->Args({100000, 0, 1, 0, 0})
    ->Args({100000, 0, 1, 0, 1})
    ->Args({100000, 0, 1, 2, 0})
    ->Args({100000, 2, 1, 0, 0})
    ->Args({1000000, 0, 1, 0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
