// CSV import: parsing a large file, re-parsing with another delimiter (the dialog does it on every
// keystroke), importing 100 000 trade rows newest first, including insertion and the ledger save, and
// the whole command-line process importing a 1 000 000-row exchange export.
#include "CliRun.h"
#include "core/LedgerFile.h"
#include "import/CsvImport.h"
#include "util/FileIO.h"
#include "util/GeneralHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

class TQuietListener : public TLedgerListener {};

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
    TQuietListener Host;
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

// A spot trade-history export of Binance as the exchange writes it: quoted cells, units in the cells.
QByteArray BinanceExport(int Rows) {
    QByteArray Out =
        "\xEF\xBB\xBF\"Date(UTC)\",\"Pair\",\"Side\",\"Price\",\"Executed\",\"Amount\",\"Fee\"\r\n";
    Out.reserve(Rows * 100);
    const QDateTime Start(QDate(2019, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int R = 0; R < Rows; ++R) {
        const QDateTime T = Start.addSecs(R * 37LL);
        Out += "\"" + T.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + "\",\"ETHBTC\",\"" +
               (R % 2 ? "BUY" : "SELL") + "\",\"0.0" + QByteArray::number(3000 + R % 997) + "\",\"" +
               QByteArray::number(1 + R % 50) + ".25ETH\",\"0.1BTC\",\"0.00" + QByteArray::number(R % 9) +
               "BNB\"\r\n";
    }
    return Out;
}

// Deposits already in the ledger, dated before the export, so that the duplicate check has work.
QByteArray HeldLedger(int Count) {
    TQuietListener Host;
    TLedger Ledger(Host);
    for (int I = 0; I < Count; ++I) {
        auto E = std::make_unique<TTradeData>();
        E->Init();
        E->IsDeposit = true;
        E->IsBuyer = true;
        E->SymbolLeft = QStringLiteral("BTC");
        E->SymbolRight = QStringLiteral("EUR");
        E->Qty = 0.001L * (1 + I % 100);
        E->Date = 40000 + I / 1000.0;
        E->OrderId = QString::number(I);
        E->Exchange = QStringLiteral("Binance");
        Ledger.AddTrade(std::move(E), false);
    }
    Ledger.DatabaseId = NewGUIDString();
    return SerializeLedger(Ledger, 1000000);
}

// tallyvane-cli import --file: its wall time and peak resident size, into a ledger of range(1) entries.
void BM_CliImportBinanceExport(benchmark::State& State) {
    QTemporaryDir Dir;
    const QString Data = Dir.filePath(QStringLiteral("data"));
    const QString File = Dir.filePath(QStringLiteral("binance.csv"));
    SaveToFile(File, BinanceExport(static_cast<int>(State.range(0))));
    const QByteArray Ledger =
        State.range(1) > 0 ? HeldLedger(static_cast<int>(State.range(1))) : QByteArray();
    malloc_trim(0);
    long PeakKB = 0;
    for (auto _ : State) {
        QDir(Data).removeRecursively();
        QDir().mkpath(Data);
        if (!Ledger.isEmpty())
            SaveToFile(Data + QStringLiteral("/trades.tvn"), Ledger);
        const TCliRun Run = RunCli({"--data", Data.toLocal8Bit(), "import", "--file", File.toLocal8Bit()});
        if (!Run.Ok) {
            State.SkipWithError("tallyvane-cli import failed");
            return;
        }
        State.SetIterationTime(Run.Seconds);
        PeakKB = std::max(PeakKB, Run.PeakKB);
    }
    State.counters["peak_process_MB"] = PeakKB / 1024.0;
}

} // namespace

BENCHMARK(BM_CliImportBinanceExport)
    ->Args({1000000, 0})
    ->Args({1000000, 1000000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ParseLargeFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReparseOtherDelimiter)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ImportTradesNewestFirst)->Unit(benchmark::kMillisecond)->Iterations(2);
