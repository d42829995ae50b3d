// Bitstamp's transactions export, trades with deposits and withdrawals. The older version is
// Type,Datetime,Account,Amount,Value,Rate,Fee,Sub Type with units in the cells ("0.50000000 BTC") and
// times like "Jan. 03, 2018, 09:55 AM"; the newer one has an ID, ISO times and the currencies in
// columns of their own: ID,Account,Object,Datetime,Type,Subtype,Amount,Amount currency,Value,
// Value currency,Rate,Rate currency,Fee,Fee currency,Order ID.
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include "util/TextParsing.h"

namespace {
const QString Bitstamp = QStringLiteral("Bitstamp");

// A number and its currency, from one cell with a unit or from a column and its currency column.
std::optional<TAmount> Amount(const TExportRow& R, const char* Column, const char* CurrencyColumn) {
    if (!R.Has(CurrencyColumn))
        return R.Cell(Column).isEmpty() ? std::optional<TAmount>(TAmount{})
                                        : ExportAmountWithUnit(R.Cell(Column));
    const std::optional<TExtended> Value = ExportNumberOrZero(R.Cell(Column));
    if (!Value)
        return std::nullopt;
    return TAmount{*Value, R.Cell(CurrencyColumn).toUpper()};
}

TExportEntries ConvertRow(const TExportRow& R) {
    const QString Type = R.Cell("Type").toLower();
    const bool Reward = ContainsAnyOf(Type, {"reward"});
    if (!Reward && ContainsAnyOf(Type, {"transfer", "staked", "staking", "unstak"}))
        return LeaveAlone(QStringLiteral("moves between your own Bitstamp accounts"));
    QString Problem;
    auto E = NewExportEntry(Bitstamp, R.Cell("Datetime"), Problem);
    if (!E)
        return NoEntry(Problem);
    E->OrderId = R.Cell("ID");
    const std::optional<TAmount> Qty = Amount(R, "Amount", "Amount currency");
    if (!Qty || !(Qty->Value > 0) || Qty->Unit.isEmpty())
        return NoEntry(CellProblem("amount", R.Cell("Amount")));
    if (Type == QStringLiteral("market") || Type == QStringLiteral("trade")) {
        const QString SideCell = R.Has("Sub Type") ? R.Cell("Sub Type") : R.Cell("Subtype");
        const std::optional<bool> Buyer = ParseSide(SideCell);
        if (!Buyer)
            return NoEntry(CellProblem("side", SideCell));
        const std::optional<TAmount> Rate = Amount(R, "Rate", "Rate currency");
        if (!Rate || Rate->Value < 0 || Rate->Unit.isEmpty())
            return NoEntry(CellProblem("price", R.Cell("Rate")));
        const std::optional<TAmount> Fee = Amount(R, "Fee", "Fee currency");
        if (!Fee)
            return NoEntry(CellProblem("fee", R.Cell("Fee")));
        E->IsBuyer = *Buyer;
        E->SymbolLeft = Qty->Unit;
        E->SymbolRight = Rate->Unit;
        E->Qty = Qty->Value;
        E->Price = Rate->Value;
        E->CommissionQty = Fee->Value;
        E->CommissionSymbol = Fee->Value != 0 ? Fee->Unit : QString();
        return OneEntry(std::move(E));
    }
    if (Reward || Type.contains(QStringLiteral("deposit"))) {
        if (Reward)
            return IncomeEntry(ExportMovement(std::move(E), Qty->Unit, Qty->Value, true), R.Cell("Type"));
        return OneEntry(ExportMovement(std::move(E), Qty->Unit, Qty->Value, true));
    }
    if (Type.contains(QStringLiteral("withdrawal")))
        return OneEntry(ExportMovement(std::move(E), Qty->Unit, Qty->Value, false));
    return NoEntry(CellProblem("type", R.Cell("Type")));
}

TExportFormat BitstampFormat(QStringList Header) {
    TExportFormat F;
    F.Name = QStringLiteral("Bitstamp transactions export");
    F.Exchange = Bitstamp;
    F.Things = QStringLiteral("transactions");
    F.Header = std::move(Header);
    F.Convert = ConvertRow;
    return F;
}
} // namespace

TExportFormat BitstampTransactions() {
    return BitstampFormat({QStringLiteral("Type"), QStringLiteral("Datetime"), QStringLiteral("Account"),
                           QStringLiteral("Amount"), QStringLiteral("Value"), QStringLiteral("Rate"),
                           QStringLiteral("Fee"), QStringLiteral("Sub Type")});
}

TExportFormat BitstampTransactionsWithCurrencies() {
    return BitstampFormat(
        {QStringLiteral("ID"), QStringLiteral("Datetime"), QStringLiteral("Type"), QStringLiteral("Subtype"),
         QStringLiteral("Amount"), QStringLiteral("Amount currency"), QStringLiteral("Rate"),
         QStringLiteral("Rate currency"), QStringLiteral("Fee"), QStringLiteral("Fee currency")});
}
