#include "import/exports/ExportImport.h"

#include "core/LedgerQueries.h"
#include "import/CsvLayouts.h"

#include <QElapsedTimer>
#include <QSet>

const std::vector<TExportFormat>& ExportFormats() {
    static const std::vector<TExportFormat> Formats{BinanceTradeHistory(),
                                                    BinanceTradeHistoryWithAssets(),
                                                    KrakenTrades(),
                                                    KrakenLedgers(),
                                                    BittrexOrderHistory(),
                                                    BittrexOrderHistoryV3(),
                                                    BinanceTransactionHistory(),
                                                    CoinbaseTransactions(),
                                                    CoinbaseTransactionsWithIds(),
                                                    BitfinexTrades(),
                                                    PoloniexTradeHistory(),
                                                    KuCoinTradeHistory(),
                                                    KuCoinFilledOrders(),
                                                    BitstampTransactions(),
                                                    BitstampTransactionsWithCurrencies(),
                                                    BittrexDeposits(),
                                                    BittrexWithdrawals()};
    return Formats;
}

namespace {
QString HeaderName(QString Cell) {
    Cell.remove(QChar(0xFEFF));
    return Cell.trimmed().toLower();
}
} // namespace

namespace {
// The rows of one key, in file order, become the entries they mean together; a key whose rows do
// not add up is named at its first row.
template <class TKeep>
void AssembleLegs(const QString& Exchange, std::vector<TExportLeg> Legs, TConvertedExport& Out,
                  const TKeep& Keep) {
    if (Legs.empty())
        return;
    std::stable_sort(Legs.begin(), Legs.end(),
                     [](const TExportLeg& A, const TExportLeg& B) { return A.Key < B.Key; });
    for (auto First = Legs.begin(); First != Legs.end();) {
        const auto Last =
            std::find_if(First, Legs.end(), [&](const TExportLeg& L) { return L.Key != First->Key; });
        TExportEntries Made = TradeFromLegs(Exchange, std::vector<TExportLeg>(First, Last));
        if (Made.Entries.empty())
            Out.Skipped.push_back({First->Row, Made.Problem});
        Keep(Made);
        First = Last;
    }
    std::stable_sort(Out.Skipped.begin(), Out.Skipped.end(),
                     [](const TSkippedRow& A, const TSkippedRow& B) { return A.Row < B.Row; });
}
} // namespace

TRecognisedExport RecogniseExport(const QString& Text) {
    TRecognisedExport Found;
    const QStringList Lines = Text.left(64 * 1024).split(u'\n');
    int Best = 0;
    for (int L = 0; L < std::min<int>(20, Lines.size()); ++L) {
        QString Line = Lines[L];
        if (Line.endsWith(u'\r'))
            Line.chop(1);
        const QString Delimiter = DetectDelimiter(Line);
        if (Delimiter.isEmpty())
            continue;
        QStringList Cells;
        for (const QString& Cell : FirstRowCells(Line, Delimiter))
            Cells << HeaderName(Cell);
        // The format that names the most of the header wins: versions share some names.
        for (const TExportFormat& F : ExportFormats()) {
            const bool All = std::all_of(F.Header.begin(), F.Header.end(),
                                         [&Cells](const QString& H) { return Cells.contains(H.toLower()); });
            if (All && F.Header.size() > Best) {
                Best = static_cast<int>(F.Header.size());
                Found = {&F, L, Delimiter};
            }
        }
        if (Found.Format)
            return Found;
    }
    return Found;
}

TConvertedExport ConvertExport(const QString& Text, const TRecognisedExport& Export, QString& Problem,
                               int MaxRows, const TImportProgress& Progress) {
    TConvertedExport Out;
    if (!Export.Format)
        return Out;
    // The table starts at the header: lines of text before it are not rows.
    qsizetype Start = 0;
    for (int L = 0; L < Export.HeaderLine && Start >= 0; ++L)
        Start = Text.indexOf(u'\n', Start) + 1;
    // Rows are converted as they are read, never kept as a table: an export of millions of rows
    // needs the memory of its entries only.
    const int Total = std::max<int>(static_cast<int>(Text.count(u'\n')) - Export.HeaderLine - 1, 1);
    QStringList Columns;
    QSet<QString> Texts; // one copy of each symbol and exchange name for all entries
    const auto Shared = [&Texts](QString& S) {
        const auto It = Texts.constFind(S);
        if (It != Texts.constEnd())
            S = *It;
        else
            Texts.insert(S);
    };
    const auto Keep = [&](TExportEntries& Made) {
        for (auto& E : Made.Entries) {
            for (QString* S : {&E->SymbolLeft, &E->SymbolRight, &E->CommissionSymbol, &E->Exchange})
                Shared(*S);
            Out.Entries.push_back(std::move(E));
        }
    };
    std::vector<TExportLeg> Legs;
    QElapsedTimer SinceReport;
    SinceReport.start();
    TCSVReader Reader;
    Reader.CSVDelimiter = Export.Delimiter;
    const TCSVReader::TRowSink Sink = [&](int Row, const std::vector<QString>& Cells) {
        if (Row == 1)
            for (int C = 0; C < Reader.CSVColCount(); ++C)
                Columns << HeaderName(Reader.GetCSVCell(0, C));
        if (MaxRows >= 0 && Row > MaxRows)
            return false;
        if (SinceReport.elapsed() >= 10) {
            if (Progress.Report)
                Progress.Report(std::min(Row, Total), Total);
            if (Progress.Cancelled && Progress.Cancelled()) {
                Out.Cancelled = true;
                return false;
            }
            SinceReport.restart();
        }
        if (std::all_of(Cells.begin(), Cells.end(), [](const QString& C) { return C.trimmed().isEmpty(); }))
            return true; // nothing in it to name
        ++Out.Rows;
        TExportEntries Made = Export.Format->Convert(TExportRow(Cells, Columns));
        if (Made.Leg) {
            Made.Leg->Row = Export.HeaderLine + Row + 1;
            Legs.push_back(std::move(*Made.Leg));
        } else if (!Made.LeftAlone.isEmpty()) {
            auto It = std::find_if(Out.LeftAlone.begin(), Out.LeftAlone.end(),
                                   [&Made](const auto& L) { return L.first == Made.LeftAlone; });
            if (It == Out.LeftAlone.end())
                Out.LeftAlone.emplace_back(Made.LeftAlone, 1);
            else
                ++It->second;
        } else if (Made.Entries.empty()) {
            Out.Skipped.push_back({Export.HeaderLine + Row + 1, Made.Problem});
        }
        Keep(Made);
        return true;
    };
    if (!Reader.StreamText(Start > 0 ? Text.mid(Start) : Text, Sink)) {
        Problem = QStringLiteral("Wrong CSV Format");
        Out.Entries.clear();
    }
    AssembleLegs(Export.Format->Exchange, std::move(Legs), Out, Keep);
    if (Out.Cancelled)
        Out.Entries.clear();
    return Out;
}

TImportSummary AddExportEntries(TLedger& Ledger, TConvertedExport Converted) {
    TImportSummary Summary;
    Summary.Skipped = std::move(Converted.Skipped);
    Summary.LeftAlone = std::move(Converted.LeftAlone);
    Summary.Cancelled = Converted.Cancelled;
    if (Converted.Cancelled)
        return Summary;
    const TAddResult Added = AddImportedEntries(Ledger, std::move(Converted.Entries));
    Summary.Added = Added.Added;
    Summary.Held = Added.Held;
    return Summary;
}
