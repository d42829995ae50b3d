#include "import/CSVImport.h"

#include "util/TextParsing.h"

#include <QElapsedTimer>
#include <vector>

QStringList ImportFields(TGridKind Kind) {
    if (Kind == TGridKind::Trades)
        return {QStringLiteral("Trade ID"), QStringLiteral("Date"),     QStringLiteral("Buy / Sell"),
                QStringLiteral("Pair"),     QStringLiteral("Quantity"), QStringLiteral("Price"),
                QStringLiteral("Fee"),      QStringLiteral("Exchange")};
    return {QStringLiteral("Date"), QStringLiteral("Symbol"), QStringLiteral("Quantity"),
            QStringLiteral("Exchange"), QStringLiteral("Comment")};
}

std::unique_ptr<TTradeData> ImportCSVRow(const TCSVReader& Reader, int Row, TGridKind Kind,
                                         const TImportAssignment& A) {
    const QStringList Offered = ImportFields(Kind);
    auto Field = [&](const QString& Name) {
        const auto It = A.AssignedFields.constFind(Name);
        return It != A.AssignedFields.constEnd() && Offered.contains(Name) ? Reader.GetCSVCell(Row, *It)
                                                                           : QString();
    };
    auto E = std::make_unique<TTradeData>();
    E->Init();
    E->Exchange = Field(QStringLiteral("Exchange"));
    if (E->Exchange.isEmpty())
        E->Exchange = A.ExchangeText;
    E->Comment = Field(QStringLiteral("Comment"));
    E->OrderId = Field(QStringLiteral("Trade ID"));
    E->Date = ParseDateTime(Field(QStringLiteral("Date")), NowLocal());
    E->Timestamp = DateTimeToUnixSeconds(E->Date) * 1000;
    switch (Kind) {
    case TGridKind::Deposits:
        E->SymbolLeft = Field(QStringLiteral("Symbol"));
        E->SymbolRight = FIATCurrency();
        E->IsBuyer = true;
        E->IsDeposit = true;
        break;
    case TGridKind::Withdrawals:
        E->SymbolLeft = Field(QStringLiteral("Symbol"));
        E->SymbolRight = FIATCurrency();
        E->IsBuyer = false;
        E->IsWithdrawal = true;
        break;
    default: {
        const QString Side = Field(QStringLiteral("Buy / Sell"));
        E->IsBuyer = Side.compare(QStringLiteral("Buy"), Qt::CaseInsensitive) == 0 ||
                     Side.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 ||
                     Side.compare(QStringLiteral("Yes"), Qt::CaseInsensitive) == 0;
        SplitPair(Field(QStringLiteral("Pair")), E->SymbolLeft, E->SymbolRight);
        break;
    }
    }
    E->Qty = ParseFloatDef(Field(QStringLiteral("Quantity")), 0);
    E->Price = ParseFloatDef(Field(QStringLiteral("Price")), 0);
    const QString Fee = Field(QStringLiteral("Fee"));
    const qsizetype Blank = Fee.indexOf(u' ');
    if (Blank >= 0) {
        E->CommissionSymbol = Fee.mid(Blank + 1).trimmed();
        E->CommissionQty = ParseFloatDef(Fee.left(Blank).trimmed(), 0);
    } else {
        E->CommissionSymbol = E->SymbolRight;
        E->CommissionQty = ParseFloatDef(Fee, 0);
    }
    return E;
}

int ImportCSVRows(TLedger& Ledger, const TCSVReader& Reader, TGridKind Kind, const TImportAssignment& A,
                  const std::function<void()>& Pump, const TImportProgress& Progress) {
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
        if (Progress.Cancelled && Progress.Cancelled())
            return -1;
        auto Entry = ImportCSVRow(Reader, Row, Kind, A);
        if (Entry->Qty != 0)
            Entries.push_back(std::move(Entry));
        Breathe(Row - Skip + 1);
    }
    // From here on the import completes: adding is quick, and a half-added import is never left.
    for (auto& Entry : Entries)
        Ledger.AddTrade(std::move(Entry), false);
    return Total;
}
