#include "import/exports/ExportImport.h"

#include "core/LedgerQueries.h"
#include "import/CsvLayouts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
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
                                                    CoinbaseTransactionsFees(),
                                                    CoinbaseTransactionsInCurrency(),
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
            const bool All = std::all_of(F.Header.begin(), F.Header.end(), [&Cells](const QString& H) {
                return std::any_of(Cells.begin(), Cells.end(),
                                   [&H](const QString& Cell) { return HeaderMatches(Cell, H); });
            });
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

namespace {
// Rows are converted as they are read, never kept as a table: an export of millions of rows needs the
// memory of its entries only. The text comes whole or in pieces, each starting with the header line.
class TExportConverter {
  public:
    // Scanning: the rows' dates are only looked at, for the order they are written in.
    TExportConverter(const TRecognisedExport& Export, int MaxRows, const TImportProgress& Progress,
                     bool Scanning = false)
        : fExport(Export), fFormat(*Export.Format), fMaxRows(MaxRows), fProgress(Progress),
          fScanning(Scanning) {
        fSinceReport.start();
    }
    bool Cancelled() const { return fOut.Cancelled; }
    // After a scan: the order any date showed, or Undecided with Example a date that reads both ways.
    // Dates that show both orders leave it open too.
    TDateOrder FoundOrder(QString& Example) const {
        Example = fAmbiguous;
        if (fOnlyYearFirst != fOnlyDayFirst)
            return fOnlyYearFirst ? TDateOrder::YearFirst : TDateOrder::DayFirst;
        if (fOnlyYearFirst && Example.isEmpty())
            Example = fFirstDate;
        return TDateOrder::Undecided;
    }
    // Rows about in all, for the progress.
    void SetTotal(int Total) { fTotal = std::max(Total, 1); }

    // Converts the rows of Text, which starts with the header line; false when it is malformed, the
    // user cancelled or enough rows were read.
    bool Feed(const QString& Text) {
        TCSVReader Reader;
        Reader.CSVDelimiter = fExport.Delimiter;
        bool More = true;
        int Rows = 0;
        const bool Read = Reader.StreamText(Text, [&](int Row, const std::vector<QString>& Cells) {
            if (fColumns.isEmpty())
                for (int C = 0; C < Reader.CSVColCount(); ++C)
                    fColumns << HeaderName(Reader.GetCSVCell(0, C));
            Rows = Row;
            More = Take(fRowsBefore + Row, Cells);
            return More;
        });
        fRowsBefore += Rows;
        if (!Read)
            fProblem = Reader.LastError();
        return Read && More;
    }

    TConvertedExport Finish(QString& Problem) {
        AssembleLegs(fFormat.Exchange, std::move(fLegs), fOut, [this](TExportEntries& Made) { Keep(Made); });
        Problem = fProblem;
        if (fOut.Cancelled || !fProblem.isEmpty())
            fOut.Entries.clear();
        return std::move(fOut);
    }

  private:
    bool Take(int Row, const std::vector<QString>& Cells) {
        if (fMaxRows >= 0 && Row > fMaxRows)
            return false;
        if (fSinceReport.elapsed() >= 10) {
            if (fProgress.Report)
                fProgress.Report(std::min(Row, fTotal), fTotal);
            if (fProgress.Cancelled && fProgress.Cancelled()) {
                fOut.Cancelled = true;
                return false;
            }
            fSinceReport.restart();
        }
        if (std::all_of(Cells.begin(), Cells.end(), [](const QString& C) { return C.trimmed().isEmpty(); }))
            return true; // nothing in it to name
        if (fScanning) {
            Scan(TExportRow(Cells, fColumns).Cell(fFormat.EitherDateOrder));
            return true;
        }
        ++fOut.Rows;
        TExportEntries Made = fFormat.Convert(TExportRow(Cells, fColumns, fExport.DateOrder));
        const int Line = fExport.HeaderLine + Row + 1;
        if (Made.Leg) {
            Made.Leg->Row = Line;
            fLegs.push_back(std::move(*Made.Leg));
        } else if (!Made.LeftAlone.isEmpty()) {
            auto It = std::find_if(fOut.LeftAlone.begin(), fOut.LeftAlone.end(),
                                   [&Made](const auto& L) { return L.first == Made.LeftAlone; });
            if (It == fOut.LeftAlone.end())
                fOut.LeftAlone.emplace_back(Made.LeftAlone, 1);
            else
                ++It->second;
        } else if (Made.Entries.empty()) {
            fOut.Skipped.push_back({Line, Made.Problem});
        }
        Keep(Made);
        return true;
    }

    void Scan(const QString& Date) {
        const TDateReadings R = TwoDigitYearReadings(Date, fFormat.Opened, fLatest);
        if (!R.Fits)
            return;
        if (fFirstDate.isEmpty())
            fFirstDate = Date;
        if (R.YearFirst && R.DayFirst) {
            if (fAmbiguous.isEmpty())
                fAmbiguous = Date;
        } else if (R.YearFirst) {
            fOnlyYearFirst = true;
        } else if (R.DayFirst) {
            fOnlyDayFirst = true;
        }
    }

    // One copy of each symbol and exchange name for all entries.
    void Keep(TExportEntries& Made) {
        for (auto& E : Made.Entries) {
            if (Made.Income != TIncomeKind::None)
                fOut.Income.emplace_back(E->ID, Made.Income);
            for (QString* S : {&E->SymbolLeft, &E->SymbolRight, &E->CommissionSymbol, &E->Exchange}) {
                const auto It = fTexts.constFind(*S);
                if (It != fTexts.constEnd())
                    *S = *It;
                else
                    fTexts.insert(*S);
            }
            fOut.Entries.push_back(std::move(E));
        }
    }

    const TRecognisedExport& fExport;
    const TExportFormat& fFormat;
    const int fMaxRows;
    const TImportProgress& fProgress;
    TConvertedExport fOut;
    QStringList fColumns;
    QSet<QString> fTexts;
    std::vector<TExportLeg> fLegs;
    QElapsedTimer fSinceReport;
    int fRowsBefore = 0;
    int fTotal = 1;
    QString fProblem;
    const bool fScanning;
    const QDate fLatest = QDate::currentDate().addDays(1); // no date of an export is later
    bool fOnlyYearFirst = false, fOnlyDayFirst = false;
    QString fAmbiguous, fFirstDate;
};

// Converts with Feed (which gives a converter the file's text). When the format leaves the order of its
// dates open and nobody said it, the dates are looked at first: any that reads one way only decides;
// when none does, nothing is converted and the order is to be asked.
TConvertedExport ConvertInDateOrder(const TRecognisedExport& Export, QString& Problem, int MaxRows,
                                    const TImportProgress& Progress,
                                    const std::function<void(TExportConverter&)>& Feed) {
    TRecognisedExport Use = Export;
    if (Export.Format->EitherDateOrder && Export.DateOrder == TDateOrder::Undecided) {
        TExportConverter Scan(Export, -1, Progress, true);
        Feed(Scan);
        TConvertedExport Out;
        if (Scan.Cancelled()) {
            Out.Cancelled = true;
            return Out;
        }
        Use.DateOrder = Scan.FoundOrder(Out.DateExample);
        if (Use.DateOrder == TDateOrder::Undecided && !Out.DateExample.isEmpty()) {
            Out.DateOrderNeeded = true;
            return Out;
        }
    }
    TExportConverter Converter(Use, MaxRows, Progress);
    Feed(Converter);
    return Converter.Finish(Problem);
}

// Where the header line starts: lines of text before it are not rows.
qsizetype HeaderStart(const QString& Text, int HeaderLine) {
    qsizetype Start = 0;
    for (int L = 0; L < HeaderLine && Start >= 0; ++L)
        Start = Text.indexOf(u'\n', Start) + 1;
    return std::max<qsizetype>(Start, 0);
}
} // namespace

TRecognisedExport RecogniseExportFile(const QString& FileName) {
    // Its first lines only: the whole file is read once, when it is converted.
    return RecogniseExport(TCSVReader::ReadHead(FileName, 64 * 1024));
}

TConvertedExport ConvertExport(const QString& Text, const TRecognisedExport& Export, QString& Problem,
                               int MaxRows, const TImportProgress& Progress) {
    if (!Export.Format)
        return {};
    return ConvertInDateOrder(Export, Problem, MaxRows, Progress, [&](TExportConverter& Converter) {
        Converter.SetTotal(static_cast<int>(Text.count(u'\n')) - Export.HeaderLine - 1);
        const qsizetype Start = HeaderStart(Text, Export.HeaderLine);
        Converter.Feed(Start > 0 ? Text.mid(Start) : Text);
    });
}

TConvertedExport ConvertExportFile(const QString& FileName, const TRecognisedExport& Export, QString& Problem,
                                   const TImportProgress& Progress, qsizetype BlockBytes) {
    if (!Export.Format)
        return {};
    return ConvertInDateOrder(Export, Problem, -1, Progress, [&](TExportConverter& Converter) {
        const qint64 FileBytes = std::max<qint64>(QFileInfo(FileName).size(), 1);
        QString Head;   // the file up to its header line and after, until that line is whole
        QString Header; // the header line, put before each later piece
        const auto FeedHead = [&] {
            const qsizetype Start = HeaderStart(Head, Export.HeaderLine);
            const qsizetype End = Head.indexOf(u'\n', Start);
            Header = Head.mid(Start, End < 0 ? -1 : End + 1 - Start);
            // The lines read so far tell how long a row is, and so about how many the file holds.
            Converter.SetTotal(
                static_cast<int>(FileBytes * Head.count(u'\n') / std::max<qsizetype>(Head.size(), 1)));
            const bool More = Converter.Feed(Head.mid(Start));
            Head.clear();
            return More;
        };
        TCSVReader::ReadTextInBlocks(FileName, u'"', BlockBytes, [&](const QString& Lines) {
            if (!Header.isEmpty())
                return Converter.Feed(Header + Lines);
            Head += Lines;
            return Head.count(u'\n') <= Export.HeaderLine || FeedHead();
        });
        if (Header.isEmpty() && !Head.isEmpty())
            FeedHead();
    });
}

TImportSummary AddExportEntries(TLedger& Ledger, TConvertedExport Converted) {
    TImportSummary Summary;
    Summary.Skipped = std::move(Converted.Skipped);
    Summary.LeftAlone = std::move(Converted.LeftAlone);
    Summary.Cancelled = Converted.Cancelled;
    if (Converted.Cancelled)
        return Summary;
    // Marks of entries the ledger held already name entries that are not added: they change nothing.
    Summary.Income = std::move(Converted.Income);
    const TAddResult Added = AddImportedEntries(Ledger, std::move(Converted.Entries));
    Summary.Added = Added.Added;
    Summary.Held = Added.Held;
    return Summary;
}

QString DateReading(const QString& Example, TDateOrder Order) {
    const QDate D = QDate::fromString(InDateOrder(Example, Order).left(10), Qt::ISODate);
    return D.isValid() ? QLocale(QLocale::English).toString(D, QStringLiteral("d MMMM yyyy")) : Example;
}

QString DateOrderQuestion(const QString& Example) {
    const QString Date = Example.section(u' ', 0, 0);
    return QStringLiteral("The dates of this file can be read day first or year first: is %1 %2 or %3?")
        .arg(Date, DateReading(Date, TDateOrder::DayFirst), DateReading(Date, TDateOrder::YearFirst));
}
