// The report page with a large result: showing 100 000 sales (summary, table, chart), sorting them by a
// column as a click on its header does, and writing the PDF of 10 000 rows.
#include "ui/report/ReportDocument.h"
#include "ui/report/ReportResultView.h"

#include "BenchPrices.h"
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <random>

namespace {

// Sales of Sales coins over three years, each from a lot of its own, at scattered prices.
std::shared_ptr<TReportResult> MakeResult(int Sales) {
    SetFIATCurrency(QStringLiteral("EUR"));
    TQuietListener Host;
    TLedger Ledger(Host);
    std::mt19937 Random(5);
    const QString Coins[] = {QStringLiteral("BTC"), QStringLiteral("ETH"), QStringLiteral("LTC"),
                             QStringLiteral("ADA")};
    const TDateTime Start = EncodeDateTime(QDate(2021, 1, 1));
    for (int I = 0; I < Sales; ++I) {
        for (const bool Buy : {true, false}) {
            auto T = std::make_unique<TTradeData>();
            T->ID = 2 * I + (Buy ? 1 : 2);
            T->Date = Start + (2.0 * I + (Buy ? 0 : 1)) * 3 * 365 / (2.0 * Sales);
            T->IsBuyer = Buy;
            T->SymbolLeft = Coins[I % 4];
            T->SymbolRight = QStringLiteral("EUR");
            T->Qty = 1;
            T->Price = 100 + Random() % 10000;
            Ledger.AddTrade(std::move(T), false);
        }
    }
    TKnownPrices Prices;
    TReportParams Params;
    auto Result = std::make_shared<TReportResult>(Params);
    TGainsEngine(Ledger, Prices, *Result, Params).Run();
    return Result;
}

void BM_ShowAndSortResult(benchmark::State& State) {
    const std::shared_ptr<TReportResult> Result = MakeResult(static_cast<int>(State.range(0)));
    TReportResultView View;
    View.resize(800, 500);
    View.show();
    double ShowMs = 0, SortMs = 0;
    for (auto _ : State) {
        QElapsedTimer Clock;
        Clock.start();
        View.Show(Result);
        View.SelectYear(0); // every year: all the sales in the table
        QCoreApplication::processEvents();
        ShowMs = Clock.nsecsElapsed() / 1e6;
        Clock.restart();
        View.SalesTable->horizontalHeader()->setSortIndicator(6, Qt::DescendingOrder); // Gain
        QCoreApplication::processEvents();
        SortMs = Clock.nsecsElapsed() / 1e6;
    }
    State.counters["show_ms"] = ShowMs;
    State.counters["sort_ms"] = SortMs;
    State.counters["rows"] = static_cast<double>(View.SalesTable->model()->rowCount());
}

void BM_WritePdf(benchmark::State& State) {
    const std::shared_ptr<TReportResult> Result = MakeResult(static_cast<int>(State.range(0)));
    QTemporaryDir Dir;
    for (auto _ : State)
        TReportDocument(*Result, QStringLiteral("EUR"), QDateTime::currentDateTime())
            .WritePdf(Dir.filePath(QStringLiteral("report.pdf")));
}

} // namespace

BENCHMARK(BM_ShowAndSortResult)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WritePdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
