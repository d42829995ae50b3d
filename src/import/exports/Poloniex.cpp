// Poloniex's trade history (the exchange before its 2022 platform):
// Date,Market,Category,Type,Price,Amount,Total,Fee,Order Number,Base Total Less Fee,Quote Total Less Fee.
// "ETH/BTC": Amount is in ETH, Total in BTC. The fee is a rate ("0.25%"), taken from what the trade
// brought in: the two "Less Fee" columns show what arrived, signed.
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include "util/TextParsing.h"

TExportFormat PoloniexTradeHistory() {
    TExportFormat F;
    F.Name = QStringLiteral("Poloniex trade history");
    F.Exchange = QStringLiteral("Poloniex");
    F.Things = QStringLiteral("trades");
    F.Header = {QStringLiteral("Date"),
                QStringLiteral("Market"),
                QStringLiteral("Category"),
                QStringLiteral("Type"),
                QStringLiteral("Price"),
                QStringLiteral("Amount"),
                QStringLiteral("Total"),
                QStringLiteral("Fee"),
                QStringLiteral("Order Number"),
                QStringLiteral("Base Total Less Fee"),
                QStringLiteral("Quote Total Less Fee")};
    F.Convert = [](const TExportRow& R) {
        if (R.Cell("Category").compare(QStringLiteral("Exchange"), Qt::CaseInsensitive) != 0)
            return NoEntry(QStringLiteral("a %1 fill, which the ledger does not hold as a trade")
                               .arg(R.Cell("Category").toLower()));
        QString Problem;
        auto E = NewExportEntry(QStringLiteral("Poloniex"), R.Cell("Date"), Problem);
        if (!E)
            return NoEntry(Problem);
        const QString Market = R.Cell("Market").toUpper();
        E->SymbolLeft = Market.section(u'/', 0, 0).trimmed();
        E->SymbolRight = Market.section(u'/', 1).trimmed();
        if (!Market.contains(u'/') || E->SymbolLeft.isEmpty() || E->SymbolRight.isEmpty())
            return NoEntry(CellProblem("pair", R.Cell("Market")));
        const std::optional<bool> Buyer = ParseSide(R.Cell("Type"));
        if (!Buyer)
            return NoEntry(CellProblem("side", R.Cell("Type")));
        E->IsBuyer = *Buyer;
        if (!ReadQtyPriceFee(R, "Amount", "Price", nullptr, *E, Problem))
            return NoEntry(Problem);
        // The fee is what the trade brought in less what arrived.
        const char* Arrived = *Buyer ? "Quote Total Less Fee" : "Base Total Less Fee";
        const std::optional<TExtended> Total =
            *Buyer ? std::optional<TExtended>(E->Qty) : ExportNumber(R.Cell("Total"));
        const std::optional<TExtended> Net = ExportNumber(R.Cell(Arrived));
        if (!Total || !Net)
            return NoEntry(CellProblem("fee", R.Cell(Arrived)));
        E->CommissionQty = *Total - (*Net < 0 ? -*Net : *Net);
        E->CommissionSymbol = *Buyer ? E->SymbolLeft : E->SymbolRight;
        // The order number is no fill's own: several fills of one order may share a second.
        return OneEntry(std::move(E));
    };
    return F;
}
