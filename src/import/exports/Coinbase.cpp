// Coinbase's transaction report, one row per transaction. The older versions (to 2023) have
// Timestamp,Transaction Type,Asset,Quantity Transacted,Spot Price Currency,Spot Price at Transaction,
// Subtotal,Total (inclusive of fees and/or spread),Fees and/or Spread,Notes with plain numbers — before
// that "Total (inclusive of fees)" and "Fees", and once the report's currency in the money columns'
// names ("EUR Spot Price at Transaction", "EUR Subtotal", "EUR Fees") instead of a currency column; the
// newer one starts with ID, names the price columns "Price Currency" and "Price at Transaction", and
// writes money with its sign ("$1,234.56") and outgoing quantities below 0. All put lines of text before
// the header.
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include <QRegularExpression>

namespace {
const QString Coinbase = QStringLiteral("Coinbase");

QString PriceCurrency(const TExportRow& R) {
    if (R.Has("Price Currency"))
        return R.Cell("Price Currency").toUpper();
    if (R.Has("Spot Price Currency"))
        return R.Cell("Spot Price Currency").toUpper();
    return R.HeaderPrefix("* Spot Price at Transaction").trimmed().toUpper();
}

// The cell of the first of Headers the report has.
QString FirstCell(const TExportRow& R, std::initializer_list<const char*> Headers) {
    for (const char* H : Headers)
        if (R.Has(H))
            return R.Cell(H);
    return {};
}

// "Converted 0.5 ETH to 0.03 BTC": one trade of two coins, the fee in the report's currency.
TExportEntries Conversion(const TExportRow& R, TExtended Fee) {
    static const QRegularExpression Pattern(
        QStringLiteral("Converted\\s+([0-9][0-9,]*(?:\\.[0-9]+)?)\\s+(\\S+)\\s+to\\s+"
                       "([0-9][0-9,]*(?:\\.[0-9]+)?)\\s+(\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch M = Pattern.match(R.Cell("Notes"));
    // Not a number reads as 0, which is refused like one.
    const TExtended Gave = M.hasMatch() ? ExportNumber(M.captured(1)).value_or(0) : 0;
    const TExtended Got = M.hasMatch() ? ExportNumber(M.captured(3)).value_or(0) : 0;
    if (!(Gave > 0) || !(Got > 0))
        return NoEntry(CellProblem("conversion", R.Cell("Notes")));
    std::vector<TExportLeg> Legs(3);
    Legs[0].Coin = M.captured(2).toUpper();
    Legs[0].Change = -Gave;
    Legs[1].Coin = M.captured(4).toUpper();
    Legs[1].Change = Got;
    Legs[2].Coin = PriceCurrency(R);
    Legs[2].Change = -Fee;
    Legs[2].IsFee = true;
    for (TExportLeg& L : Legs) {
        L.Time = R.Cell("Timestamp");
        L.Id = R.Cell("ID");
    }
    return TradeFromLegs(Coinbase, Legs);
}

TExportEntries Trade(const TExportRow& R, std::unique_ptr<TTradeData> E, bool Buyer, TExtended Qty,
                     TExtended Fee) {
    E->IsBuyer = Buyer;
    E->SymbolLeft = R.Cell("Asset").toUpper();
    E->SymbolRight = PriceCurrency(R);
    E->Qty = Qty;
    E->CommissionQty = Fee;
    E->CommissionSymbol = E->SymbolRight;
    // The subtotal is what changed hands before fees; the spot price is the market's, not the user's.
    const std::optional<TExtended> Subtotal = ExportMoney(FirstCell(R, {"Subtotal", "* Subtotal"}));
    const QString SpotCell =
        FirstCell(R, {"Price at Transaction", "Spot Price at Transaction", "* Spot Price at Transaction"});
    const std::optional<TExtended> Spot = ExportMoney(SpotCell);
    if (Subtotal && *Subtotal != 0)
        E->Price = (*Subtotal < 0 ? -*Subtotal : *Subtotal) / Qty;
    else if (Spot && *Spot >= 0)
        E->Price = *Spot;
    else
        return NoEntry(CellProblem("price", SpotCell));
    // An Advanced Trade fill names its own market, which need not be in the report's currency:
    // "Bought 0.001 BTC for 30 USDT on BTC-USDT at 30000 USDT/BTC".
    static const QRegularExpression Market(QStringLiteral("\\bon\\s+([A-Z0-9]+)-([A-Z0-9]+)\\s+at\\s+"
                                                          "[^0-9]*([0-9][0-9,]*(?:\\.[0-9]+)?)"));
    const QRegularExpressionMatch M = Market.match(R.Cell("Notes"));
    if (M.hasMatch() && M.captured(1) == E->SymbolLeft) {
        if (const std::optional<TExtended> Price = ExportNumber(M.captured(3))) {
            E->SymbolRight = M.captured(2);
            E->Price = *Price;
        }
    }
    if (E->SymbolLeft.isEmpty() || E->SymbolRight.isEmpty())
        return NoEntry(CellProblem("pair", E->SymbolLeft + u'/' + E->SymbolRight));
    return OneEntry(std::move(E));
}

TExportEntries ConvertRow(const TExportRow& R) {
    const QString Type = R.Cell("Transaction Type").toLower();
    if (ContainsAnyOf(Type, {"pro deposit", "pro withdrawal", "exchange deposit", "exchange withdrawal",
                             "staking transfer", "unstaking transfer", "eth2 deprecation"}))
        return LeaveAlone(QStringLiteral("moves between your own Coinbase accounts"));
    const std::optional<TExtended> Signed = ExportNumber(R.Cell("Quantity Transacted"));
    if (!Signed || *Signed == 0)
        return NoEntry(CellProblem("quantity", R.Cell("Quantity Transacted")));
    const TExtended Qty = *Signed < 0 ? -*Signed : *Signed;
    const QString FeeCell = FirstCell(R, {"Fees and/or Spread", "Fees", "* Fees"});
    const std::optional<TExtended> SignedFee =
        FeeCell.isEmpty() ? std::optional<TExtended>(0) : ExportMoney(FeeCell);
    if (!SignedFee)
        return NoEntry(CellProblem("fee", FeeCell));
    const TExtended Fee = *SignedFee < 0 ? -*SignedFee : *SignedFee;
    const QString Coin = R.Cell("Asset").toUpper();
    if (Coin.isEmpty())
        return NoEntry(CellProblem("asset", R.Cell("Asset")));
    if (Type == QStringLiteral("convert"))
        return Conversion(R, Fee);
    QString Problem;
    auto E = NewExportEntry(Coinbase, R.Cell("Timestamp"), Problem);
    if (!E)
        return NoEntry(Problem);
    E->OrderId = R.Cell("ID");
    if (Type.endsWith(QStringLiteral("buy")))
        return Trade(R, std::move(E), true, Qty, Fee);
    if (Type.endsWith(QStringLiteral("sell")))
        return Trade(R, std::move(E), false, Qty, Fee);
    const bool Income = ContainsAnyOf(Type, {"reward", "income", "earn", "interest", "incentive"});
    if (Income || Type == QStringLiteral("receive") || Type == QStringLiteral("deposit")) {
        if (Income)
            return IncomeEntry(ExportMovement(std::move(E), Coin, Qty, true), R.Cell("Transaction Type"));
        return OneEntry(ExportMovement(std::move(E), Coin, Qty, true));
    }
    if (Type == QStringLiteral("send") || Type == QStringLiteral("withdrawal"))
        return OneEntry(ExportMovement(std::move(E), Coin, Qty, false));
    return NoEntry(CellProblem("transaction type", R.Cell("Transaction Type")));
}

TExportFormat CoinbaseFormat(QStringList Header) {
    TExportFormat F;
    F.Name = QStringLiteral("Coinbase transaction report");
    F.Exchange = Coinbase;
    F.Things = QStringLiteral("transactions");
    F.Header = std::move(Header);
    F.Convert = ConvertRow;
    return F;
}
} // namespace

TExportFormat CoinbaseTransactions() {
    return CoinbaseFormat({QStringLiteral("Timestamp"), QStringLiteral("Transaction Type"),
                           QStringLiteral("Asset"), QStringLiteral("Quantity Transacted"),
                           QStringLiteral("Spot Price Currency"), QStringLiteral("Spot Price at Transaction"),
                           QStringLiteral("Subtotal"), QStringLiteral("Fees and/or Spread"),
                           QStringLiteral("Notes")});
}

TExportFormat CoinbaseTransactionsWithIds() {
    return CoinbaseFormat({QStringLiteral("ID"), QStringLiteral("Timestamp"),
                           QStringLiteral("Transaction Type"), QStringLiteral("Asset"),
                           QStringLiteral("Quantity Transacted"), QStringLiteral("Price Currency"),
                           QStringLiteral("Price at Transaction"), QStringLiteral("Subtotal"),
                           QStringLiteral("Fees and/or Spread"), QStringLiteral("Notes")});
}

TExportFormat CoinbaseTransactionsFees() {
    return CoinbaseFormat({QStringLiteral("Timestamp"), QStringLiteral("Transaction Type"),
                           QStringLiteral("Asset"), QStringLiteral("Quantity Transacted"),
                           QStringLiteral("Spot Price Currency"), QStringLiteral("Spot Price at Transaction"),
                           QStringLiteral("Subtotal"), QStringLiteral("Total (inclusive of fees)"),
                           QStringLiteral("Fees"), QStringLiteral("Notes")});
}

TExportFormat CoinbaseTransactionsInCurrency() {
    return CoinbaseFormat({QStringLiteral("Timestamp"), QStringLiteral("Transaction Type"),
                           QStringLiteral("Asset"), QStringLiteral("Quantity Transacted"),
                           QStringLiteral("* Spot Price at Transaction"), QStringLiteral("* Subtotal"),
                           QStringLiteral("* Total (inclusive of fees)"), QStringLiteral("* Fees"),
                           QStringLiteral("Notes")});
}
