// Bittrex's order-history export, in its older and later header versions. Markets are written quote
// first ("BTC-LTC": LTC bought or sold for BTC); "Price" is the order's total in the quote currency.
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include "util/TextParsing.h"

namespace {
const QString Bittrex = QStringLiteral("Bittrex");

bool SplitMarket(const QString& Market, TTradeData& E) {
    const QStringList Parts = Market.trimmed().toUpper().split(u'-');
    if (Parts.size() != 2 || Parts[0].isEmpty() || Parts[1].isEmpty())
        return false;
    E.SymbolRight = Parts[0];
    E.SymbolLeft = Parts[1];
    return true;
}

// The fields both versions share, under their own names. Executed is the filled quantity.
TExportEntries Convert(const TExportRow& R, const char* Id, const char* Time, const char* Side,
                       const char* Commission, TExtended Executed, const QString& ExecutedCell) {
    QString Problem;
    const QString When = R.Cell("Closed").isEmpty() ? R.Cell(Time) : R.Cell("Closed");
    auto E = NewExportEntry(Bittrex, When, Problem);
    if (!E)
        return NoEntry(Problem);
    const std::optional<bool> Buyer = ParseSide(R.Cell(Side));
    if (!Buyer)
        return NoEntry(CellProblem("side", R.Cell(Side)));
    E->IsBuyer = *Buyer;
    if (!SplitMarket(R.Cell("Exchange"), *E))
        return NoEntry(CellProblem("market", R.Cell("Exchange")));
    if (!(Executed > 0))
        return NoEntry(QStringLiteral("order not filled (\"%1\")").arg(ExecutedCell));
    E->Qty = Executed;
    // A price per unit that is missing or not a number reads as 0: the order's total then gives it.
    const TExtended PerUnit = ExportNumber(R.Cell("PricePerUnit")).value_or(0);
    const std::optional<TExtended> Total = ExportNumber(R.Cell("Price"));
    if (PerUnit > 0)
        E->Price = PerUnit;
    else if (Total && *Total >= 0)
        E->Price = *Total / Executed;
    else
        return NoEntry(CellProblem("price", R.Cell("Price")));
    const std::optional<TExtended> Fee = ExportNumberOrZero(R.Cell(Commission));
    if (!Fee)
        return NoEntry(CellProblem("fee", R.Cell(Commission)));
    E->CommissionQty = *Fee;
    E->CommissionSymbol = E->SymbolRight;
    E->OrderId = R.Cell(Id);
    return OneEntry(std::move(E));
}
} // namespace

// OrderUuid,Exchange,Type,Quantity,Limit,CommissionPaid,Price,Opened,Closed: closed orders only, each
// filled as a whole.
TExportFormat BittrexOrderHistory() {
    TExportFormat F;
    F.Name = QStringLiteral("Bittrex order history");
    F.Exchange = Bittrex;
    F.Things = QStringLiteral("orders");
    F.Header = {QStringLiteral("OrderUuid"), QStringLiteral("Exchange"),       QStringLiteral("Type"),
                QStringLiteral("Quantity"),  QStringLiteral("CommissionPaid"), QStringLiteral("Price"),
                QStringLiteral("Closed")};
    F.Convert = [](const TExportRow& R) {
        const std::optional<TExtended> Qty = ExportNumber(R.Cell("Quantity"));
        return Convert(R, "OrderUuid", "Opened", "Type", "CommissionPaid", Qty.value_or(0),
                       R.Cell("Quantity"));
    };
    return F;
}

// Uuid,Exchange,TimeStamp,OrderType,Limit,Quantity,QuantityRemaining,Commission,Price,PricePerUnit,…:
// a partly filled order counts what was filled, not what was ordered.
TExportFormat BittrexOrderHistoryV3() {
    TExportFormat F;
    F.Name = QStringLiteral("Bittrex order history");
    F.Exchange = Bittrex;
    F.Things = QStringLiteral("orders");
    F.Header = {QStringLiteral("Uuid"),       QStringLiteral("Exchange"), QStringLiteral("TimeStamp"),
                QStringLiteral("OrderType"),  QStringLiteral("Quantity"), QStringLiteral("QuantityRemaining"),
                QStringLiteral("Commission"), QStringLiteral("Price")};
    F.Convert = [](const TExportRow& R) {
        const std::optional<TExtended> Qty = ExportNumber(R.Cell("Quantity"));
        const std::optional<TExtended> Left = ExportNumberOrZero(R.Cell("QuantityRemaining"));
        if (!Qty || !Left)
            return NoEntry(CellProblem("quantity", R.Cell("Quantity") + u'/' + R.Cell("QuantityRemaining")));
        return Convert(R, "Uuid", "TimeStamp", "OrderType", "Commission", *Qty - *Left, R.Cell("Quantity"));
    };
    return F;
}

namespace {
TExportFormat BittrexMovements(const char* Name, QStringList Header, bool In) {
    TExportFormat F;
    F.Name = QString::fromLatin1(Name);
    F.Exchange = Bittrex;
    F.Things = In ? QStringLiteral("deposits") : QStringLiteral("withdrawals");
    F.Header = std::move(Header);
    F.Convert = [In](const TExportRow& R) {
        if (!In && R.Cell("Canceled").compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return NoEntry(QStringLiteral("a cancelled withdrawal"));
        QString Problem;
        auto E = NewExportEntry(Bittrex, In ? R.Cell("LastUpdated") : R.Cell("Opened"), Problem);
        if (!E)
            return NoEntry(Problem);
        const QString Coin = R.Cell("Currency").toUpper();
        if (Coin.isEmpty())
            return NoEntry(CellProblem("currency", R.Cell("Currency")));
        const std::optional<TExtended> Amount = ExportNumber(R.Cell("Amount"));
        if (!Amount || !(*Amount > 0))
            return NoEntry(CellProblem("amount", R.Cell("Amount")));
        // What left the account is the amount sent and the network's cost on top.
        const std::optional<TExtended> Cost =
            In ? std::optional<TExtended>(0) : ExportNumberOrZero(R.Cell("TxCost"));
        if (!Cost)
            return NoEntry(CellProblem("fee", R.Cell("TxCost")));
        E->OrderId = In ? R.Cell("Id") : R.Cell("PaymentUuid");
        return OneEntry(ExportMovement(std::move(E), Coin, *Amount + *Cost, In));
    };
    return F;
}
} // namespace

// Id,Currency,Amount,Confirmations,LastUpdated,TxId,CryptoAddress
TExportFormat BittrexDeposits() {
    return BittrexMovements("Bittrex deposit history",
                            {QStringLiteral("Id"), QStringLiteral("Currency"), QStringLiteral("Amount"),
                             QStringLiteral("Confirmations"), QStringLiteral("LastUpdated"),
                             QStringLiteral("TxId")},
                            true);
}

// PaymentUuid,Currency,Amount,Address,Opened,Authorized,PendingPayment,TxCost,TxId,Canceled,InvalidAddress
TExportFormat BittrexWithdrawals() {
    return BittrexMovements("Bittrex withdrawal history",
                            {QStringLiteral("PaymentUuid"), QStringLiteral("Currency"),
                             QStringLiteral("Amount"), QStringLiteral("Opened"), QStringLiteral("TxCost"),
                             QStringLiteral("Canceled")},
                            false);
}
