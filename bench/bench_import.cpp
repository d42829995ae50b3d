// CSV import: parsing a large file, re-parsing with another delimiter (the dialog does it on every
// keystroke), and importing 100 000 trade rows newest first, including insertion and the ledger save.
#include "core/LedgerFile.h"
#include "import/CSVImport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

class TQuietHost : public TAppHost {};

QString TradeCsv(int Rows, int ExtraColumns) {
    QString Text = QStringLiteral("Trade ID;Date;Buy / Sell;Pair;Quantity;Price;Fee;Exchange");
    for (int C = 0; C < ExtraColumns; ++C)
        Text += QStringLiteral(";Note%1").arg(C);
    Text += QStringLiteral("\r\n");
    QString Notes;
    for (int C = 0; C < ExtraColumns; ++C)
        Notes += QStringLiteral(";\"some longer text, with a comma\"");
    for (int R = Rows; R > 0; --R) {
        const QDateTime T = QDateTime(QDate(2017, 1, 1), QTime(0, 0)).addSecs(R * 60LL);
        Text += QStringLiteral("%1;%2;%3;ETH/BTC;1.25;0.05123;0.001 BNB;Binance%4\r\n")
                    .arg(R)
                    .arg(T.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                    .arg(R % 2 ? QStringLiteral("Buy") : QStringLiteral("Sell"))
                    .arg(Notes);
    }
    return Text;
}

void BM_ParseLargeFile(benchmark::State& State) {
    const QString Text = TradeCsv(210000, 14); // about 100 MB as UTF-8
    const QByteArray Bytes = Text.toUtf8();
    for (auto _ : State) {
        TCSVReader Reader;
        Reader.LoadText(TCSVReader::DecodeText(Bytes));
        benchmark::DoNotOptimize(Reader.CSVRowCount());
    }
    State.counters["MB"] = Bytes.size() / 1e6;
    State.SetBytesProcessed(State.iterations() * Bytes.size());
}

void BM_ReparseOtherDelimiter(benchmark::State& State) {
    TCSVReader Reader;
    Reader.LoadText(TradeCsv(21000, 14)); // about 10 MB
    bool Comma = false;
    for (auto _ : State) {
        Reader.ParseCSVWith(Comma ? QStringLiteral("|") : QStringLiteral(";"), Reader.CSVLineBreak, u'"');
        Comma = !Comma;
    }
    State.counters["MB"] = Reader.CSVText().size() * 2 / 1e6;
}

void BM_ImportTradesNewestFirst(benchmark::State& State) {
    TCSVReader Reader;
    Reader.LoadText(TradeCsv(100000, 0));
    TImportAssignment A;
    const QStringList Fields = ImportFields(TGridKind::Trades);
    for (int I = 0; I < Fields.size(); ++I)
        A.AssignedFields.insert(Fields[I], I);
    QTemporaryDir Dir;
    TQuietHost Host;
    for (auto _ : State) {
        State.PauseTiming();
        auto Ledger = std::make_unique<TLedger>(Host);
        State.ResumeTiming();
        ImportCSVRows(*Ledger, Reader, TGridKind::Trades, A, [] { QCoreApplication::processEvents(); });
        TLedgerStore Store(*Ledger);
        Store.SaveTradesToFile(Dir.filePath(QStringLiteral("trades.tvn")));
        State.PauseTiming();
        if (Ledger->TradesList.Count() != 100000)
            State.SkipWithError("rows lost");
        Ledger.reset();
        State.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ParseLargeFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReparseOtherDelimiter)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ImportTradesNewestFirst)->Unit(benchmark::kMillisecond)->Iterations(2);
