#include "import/CsvImport.h"

#include "core/LedgerQueries.h"
#include "util/TextParsing.h"

#include <QElapsedTimer>
#include <vector>

QStringList ImportFields(TGridKind Kind) {
    // New fields go at the end: the command line assigns fields to columns in this order by default.
    if (Kind == TGridKind::Trades)
        return {QStringLiteral("Trade ID"), QStringLiteral("Date"),     QStringLiteral("Buy / Sell"),
                QStringLiteral("Pair"),     QStringLiteral("Quantity"), QStringLiteral("Price"),
                QStringLiteral("Fee"),      QStringLiteral("Exchange"), QStringLiteral("Fee currency")};
    return {QStringLiteral("Date"), QStringLiteral("Symbol"), QStringLiteral("Quantity"),
            QStringLiteral("Exchange"), QStringLiteral("Comment")};
}

QStringList RequiredImportFields(TGridKind Kind) {
    if (Kind == TGridKind::Trades)
        return {QStringLiteral("Date"), QStringLiteral("Buy / Sell"), QStringLiteral("Pair"),
                QStringLiteral("Quantity"), QStringLiteral("Price")};
    return {QStringLiteral("Date"), QStringLiteral("Symbol"), QStringLiteral("Quantity")};
}

namespace {

// A coin's code: letters and digits (1INCH), at least one letter, nothing else.
bool IsSymbol(const QString& S) {
    bool Letter = false;
    for (const QChar C : S) {
        if (!C.isLetterOrNumber())
            return false;
        Letter = Letter || C.isLetter();
    }
    return Letter;
}

// A number cell: empty gives Empty, text that is not a number gives nothing.
std::optional<TExtended> ReadNumber(const QString& Cell, const char* Name, QString& Problem) {
    const std::optional<TExtended> V = TryParseFloat(Cell.trimmed());
    if (!V)
        Problem = QString::fromLatin1(Name) + QStringLiteral(" not a number ") + QuotedCell(Cell);
    return V;
}
} // namespace

TImportedRow ImportCSVRow(const TCSVReader& Reader, int Row, TGridKind Kind, const TImportAssignment& A) {
    const QStringList Offered = ImportFields(Kind);
    auto Field = [&](const QString& Name) {
        const auto It = A.AssignedFields.constFind(Name);
        return It != A.AssignedFields.constEnd() && Offered.contains(Name) ? Reader.GetCSVCell(Row, *It)
                                                                           : QString();
    };
    TImportedRow Out;
    auto Refuse = [&Out](const QString& Problem) {
        Out.Problem = Problem;
        return std::move(Out); // captured by reference: moved out, not copied
    };
    auto E = std::make_unique<TTradeData>();
    E->Init();
    E->Exchange = Field(QStringLiteral("Exchange")).trimmed();
    if (E->Exchange.isEmpty())
        E->Exchange = A.ExchangeText;
    E->Comment = Field(QStringLiteral("Comment"));
    E->OrderId = Field(QStringLiteral("Trade ID")).trimmed();
    // A date that cannot be read makes no entry: dated "now", it would sit in the wrong tax year.
    const QString DateText = Field(QStringLiteral("Date"));
    if (DateText.trimmed().isEmpty())
        return Refuse(QStringLiteral("no date"));
    const std::optional<TDateTime> Date = TryParseDateTime(DateText.trimmed());
    if (!Date)
        return Refuse(QStringLiteral("date not understood ") + QuotedCell(DateText));
    E->Date = *Date;
    E->Timestamp = DateTimeToUnixSeconds(E->Date) * 1000;
    switch (Kind) {
    case TGridKind::Deposits:
    case TGridKind::Withdrawals: {
        const QString Symbol = Field(QStringLiteral("Symbol")).trimmed();
        if (Symbol.isEmpty())
            return Refuse(QStringLiteral("no symbol"));
        if (!IsSymbol(Symbol))
            return Refuse(QStringLiteral("symbol not understood ") + QuotedCell(Symbol));
        E->SymbolLeft = Symbol;
        E->SymbolRight = FIATCurrency();
        E->IsBuyer = Kind == TGridKind::Deposits;
        E->IsDeposit = Kind == TGridKind::Deposits;
        E->IsWithdrawal = Kind == TGridKind::Withdrawals;
        break;
    }
    default: {
        const QString Side = Field(QStringLiteral("Buy / Sell"));
        if (Side.trimmed().isEmpty())
            return Refuse(QStringLiteral("no side (Buy or Sell)"));
        const std::optional<bool> Buyer = ParseSide(Side);
        if (!Buyer)
            return Refuse(QStringLiteral("side not understood ") + QuotedCell(Side));
        E->IsBuyer = *Buyer;
        const QString Pair = Field(QStringLiteral("Pair"));
        if (Pair.trimmed().isEmpty())
            return Refuse(QStringLiteral("no pair"));
        SplitPair(Pair.trimmed(), E->SymbolLeft, E->SymbolRight);
        E->SymbolLeft = E->SymbolLeft.trimmed();
        E->SymbolRight = E->SymbolRight.trimmed();
        if (!IsSymbol(E->SymbolLeft) || !IsSymbol(E->SymbolRight))
            return Refuse(QStringLiteral("pair not understood ") + QuotedCell(Pair));
        break;
    }
    }
    const QString QtyText = Field(QStringLiteral("Quantity"));
    if (QtyText.trimmed().isEmpty())
        return Refuse(QStringLiteral("no quantity"));
    const std::optional<TExtended> Qty = ReadNumber(QtyText, "quantity", Out.Problem);
    if (!Qty)
        return Out;
    if (!(*Qty > 0))
        return Refuse(QStringLiteral("quantity not above 0 ") + QuotedCell(QtyText));
    E->Qty = *Qty;
    if (Kind == TGridKind::Trades) {
        const QString PriceText = Field(QStringLiteral("Price"));
        if (PriceText.trimmed().isEmpty())
            return Refuse(QStringLiteral("no price"));
        const std::optional<TExtended> Price = ReadNumber(PriceText, "price", Out.Problem);
        if (!Price)
            return Out;
        if (*Price < 0)
            return Refuse(QStringLiteral("price below 0 ") + QuotedCell(PriceText));
        E->Price = *Price;
    }
    // "0.001 BNB" names its own currency; a plain number is in the pair's quote currency, unless a
    // fee currency column says otherwise.
    const QString Fee = Field(QStringLiteral("Fee")).trimmed();
    const qsizetype Blank = Fee.indexOf(u' ');
    const QString FeeNumber = Blank >= 0 ? Fee.left(Blank).trimmed() : Fee;
    E->CommissionSymbol = Blank >= 0 ? Fee.mid(Blank + 1).trimmed() : E->SymbolRight;
    if (!FeeNumber.isEmpty()) {
        const std::optional<TExtended> FeeQty = ReadNumber(FeeNumber, "fee", Out.Problem);
        if (!FeeQty)
            return Out;
        E->CommissionQty = *FeeQty;
    }
    const QString FeeCurrency = Field(QStringLiteral("Fee currency")).trimmed();
    if (!FeeCurrency.isEmpty())
        E->CommissionSymbol = FeeCurrency;
    Out.Entry = std::move(E);
    return Out;
}

TImportSummary ImportCSVRows(TLedger& Ledger, const TCSVReader& Reader, TGridKind Kind,
                             const TImportAssignment& A, const std::function<void()>& Pump,
                             const TImportProgress& Progress) {
    TImportSummary Summary;
    const int Skip = A.IgnoreHeader ? 1 : 0;
    const int Total = std::max(Reader.CSVRowCount() - Skip, 0);
    QElapsedTimer SincePump;
    SincePump.start();
    const auto Breathe = [&](int Done) {
        if (SincePump.elapsed() < 10)
            return;
        if (Progress.Report)
            Progress.Report(Done, Total);
        if (Pump)
            Pump();
        SincePump.restart();
    };
    std::vector<std::unique_ptr<TTradeData>> Entries;
    Entries.reserve(static_cast<size_t>(Total));
    for (int Row = Skip; Row < Reader.CSVRowCount(); ++Row) {
        if (Progress.Cancelled && Progress.Cancelled()) {
            Summary.Cancelled = true;
            return Summary;
        }
        TImportedRow Imported = ImportCSVRow(Reader, Row, Kind, A);
        if (Imported.Entry)
            Entries.push_back(std::move(Imported.Entry));
        else if (!Reader.BlankRow(Row)) // a row of empty cells holds nothing to name
            Summary.Skipped.push_back({Row + 1, Imported.Problem});
        Breathe(Row - Skip + 1);
    }
    // From here on the import completes: adding is quick, and a half-added import is never left.
    const TAddResult Result = AddImportedEntries(Ledger, std::move(Entries));
    Summary.Added = Result.Added;
    Summary.Held = Result.Held;
    return Summary;
}
