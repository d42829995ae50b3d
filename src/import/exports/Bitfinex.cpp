// Bitfinex's trades report: #,PAIR,AMOUNT,PRICE,FEE,FEE PERC,FEE CURRENCY,DATE,ORDER ID. The amount is
// below 0 for a sale; the fee is below 0 when paid and above 0 for a rebate; the pair and the fee
// currency use Bitfinex's own codes (UST for Tether).
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include "util/ExchangeCodes.h"

TExportFormat BitfinexTrades() {
    TExportFormat F;
    F.Name = QStringLiteral("Bitfinex trades report");
    F.Exchange = QStringLiteral("Bitfinex");
    F.Things = QStringLiteral("trades");
    F.Header = {QStringLiteral("#"),     QStringLiteral("PAIR"),    QStringLiteral("AMOUNT"),
                QStringLiteral("PRICE"), QStringLiteral("FEE"),     QStringLiteral("FEE CURRENCY"),
                QStringLiteral("DATE"),  QStringLiteral("ORDER ID")};
    // The user chooses how the report writes its dates: "21-06-15" year first or "15-06-21" day first.
    F.EitherDateOrder = "DATE";
    F.Opened = QDate(2012, 10, 1);
    F.Convert = [](const TExportRow& R) {
        QString Problem;
        auto E = NewExportEntry(QStringLiteral("Bitfinex"), R.Date("DATE"), Problem);
        if (!E)
            return NoEntry(Problem);
        if (!SplitBitfinexPair(R.Cell("PAIR"), E->SymbolLeft, E->SymbolRight))
            return NoEntry(CellProblem("pair", R.Cell("PAIR")));
        const std::optional<TExtended> Amount = ExportNumber(R.Cell("AMOUNT"));
        if (!Amount || *Amount == 0)
            return NoEntry(CellProblem("quantity", R.Cell("AMOUNT")));
        E->IsBuyer = *Amount > 0;
        E->Qty = *Amount > 0 ? *Amount : -*Amount;
        const std::optional<TExtended> Price = ExportNumber(R.Cell("PRICE"));
        if (!Price || *Price < 0)
            return NoEntry(CellProblem("price", R.Cell("PRICE")));
        E->Price = *Price;
        const std::optional<TExtended> Fee = ExportNumberOrZero(R.Cell("FEE"));
        if (!Fee)
            return NoEntry(CellProblem("fee", R.Cell("FEE")));
        // What was paid: a rebate is a cost below 0.
        E->CommissionQty = -*Fee;
        E->CommissionSymbol = BitfinexCurrency(R.Cell("FEE CURRENCY"));
        E->OrderId = R.Cell("#");
        return OneEntry(std::move(E));
    };
    return F;
}
